# The QR codes the build draws for the address dialogs (scripts/make-qr.py with qrencode), decoded
# by zbarimg: each must hold exactly its configured address, so a changed address can never ship
# with a stale or unreadable code; an address the build leaves unset has no code at all.
find_program(SORTWELL_ZBARIMG zbarimg)
find_program(SORTWELL_PYTHON3 python3)
if(SORTWELL_ZBARIMG AND SORTWELL_PYTHON3 AND SORTWELL_QRENCODE)
  foreach(pair "btc;${SORTWELL_BITCOIN_ADDRESS}" "eth;${SORTWELL_ETHEREUM_ADDRESS}")
    list(GET pair 0 coin)
    list(LENGTH pair parts)
    set(address "")
    if(parts GREATER 1)
      list(GET pair 1 address)
    endif()
    set(picture ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/src/images/addr_${coin}.png)
    if(address STREQUAL "")
      add_test(NAME QrCheck.NoCodeForAnUnsetAddress.${coin}
        COMMAND ${SORTWELL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/qr_check.py --absent ${picture})
    else()
      add_test(NAME QrCheck.DecodesToTheConfiguredAddress.${coin}
        COMMAND ${SORTWELL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/qr_check.py ${picture} ${address})
    endif()
  endforeach()
  # Any address draws a readable code: the example addresses of the address-format standards
  # (BIP-173, EIP-55), a longer bech32 one and lower-case hex.
  foreach(address "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4" "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"
                  "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3"
                  "0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359")
    add_test(NAME QrCheck.DrawsAnyAddress.${address}
      COMMAND ${SORTWELL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/qr_check.py --draw
              ${CMAKE_SOURCE_DIR}/scripts/make-qr.py ${address})
  endforeach()
endif()
