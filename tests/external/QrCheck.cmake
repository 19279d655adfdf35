# The QR codes the build draws for the address dialogs (scripts/make-qr.py with qrencode), decoded
# by zbarimg: each must hold exactly its configured address, so a changed address can never ship
# with a stale or unreadable code.
find_program(SORTWELL_ZBARIMG zbarimg)
find_program(SORTWELL_PYTHON3 python3)
if(SORTWELL_ZBARIMG AND SORTWELL_PYTHON3 AND TARGET qr_codes)
  foreach(pair "btc;${SORTWELL_BITCOIN_ADDRESS}" "eth;${SORTWELL_ETHEREUM_ADDRESS}")
    list(GET pair 0 coin)
    list(GET pair 1 address)
    add_test(NAME QrCheck.DecodesToTheConfiguredAddress.${coin}
      COMMAND ${SORTWELL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/qr_check.py
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/src/images/addr_${coin}.png ${address})
  endforeach()
  # Other addresses than the defaults (a longer bech32 one, lower-case hex) draw readable codes too.
  foreach(address "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3"
                  "0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359")
    add_test(NAME QrCheck.DrawsAnyAddress.${address}
      COMMAND ${SORTWELL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/qr_check.py --draw
              ${CMAKE_SOURCE_DIR}/scripts/make-qr.py ${address})
  endforeach()
endif()
