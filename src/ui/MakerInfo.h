#pragma once
// The maker's identifiers, set at build time (CMake cache variables of the same names, see the
// README). The defaults are placeholders: the reserved example domain and the example addresses
// published with the address formats themselves (BIP-173 and EIP-55), which belong to nobody.

#include "SortwellVersion.h"

#ifndef SORTWELL_WEBSITE_URL
#define SORTWELL_WEBSITE_URL L"https://www.example.com/sortwell"
#endif
#ifndef SORTWELL_BITCOIN_ADDRESS
#define SORTWELL_BITCOIN_ADDRESS L"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"
#endif
#ifndef SORTWELL_ETHEREUM_ADDRESS
#define SORTWELL_ETHEREUM_ADDRESS L"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"
#endif
#ifndef SORTWELL_KOFI_URL
#define SORTWELL_KOFI_URL L"https://www.example.com/sortwell/ko-fi"
#endif
#ifndef SORTWELL_BUYMEACOFFEE_URL
#define SORTWELL_BUYMEACOFFEE_URL L"https://www.example.com/sortwell/buy-me-a-coffee"
#endif

constexpr const wchar_t* kMakerWebsite = SORTWELL_WEBSITE_URL;
constexpr const wchar_t* kMakerBitcoinAddress = SORTWELL_BITCOIN_ADDRESS;
constexpr const wchar_t* kMakerEthereumAddress = SORTWELL_ETHEREUM_ADDRESS;
constexpr const wchar_t* kMakerKofiPage = SORTWELL_KOFI_URL;
constexpr const wchar_t* kMakerBuyMeACoffeePage = SORTWELL_BUYMEACOFFEE_URL;
constexpr const wchar_t* kProgramVersion = SORTWELL_VERSION_WIDE;
