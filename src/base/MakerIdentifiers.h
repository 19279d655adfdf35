#pragma once
// The maker's identifiers: the website, the Bitcoin and Ethereum addresses of the Tips tab and its
// Ko-fi and Buy Me a Coffee pages. They are build-time settings (the CMake cache variables
// SORTWELL_WEBSITE_URL, SORTWELL_BITCOIN_ADDRESS, SORTWELL_ETHEREUM_ADDRESS, SORTWELL_KOFI_URL and
// SORTWELL_BUYMEACOFFEE_URL, empty by default); only the program's entry point is compiled with
// them and hands them over before any window exists, so tests set the values they need themselves.
//
// An identifier a build leaves empty is not configured: what depends on it is not shown (the
// support button and its address dialog, the website link of the Tips tab and of About, the
// website line of the update texts). A stand-in value that belongs to nobody is never shown.
// Main thread only.

#include <string>

struct MakerIdentifiers {
    std::wstring website;
    std::wstring bitcoinAddress;
    std::wstring ethereumAddress;
    std::wstring kofiPage;
    std::wstring buyMeACoffeePage;
};

// All empty until SetMakerIdentifiers.
const MakerIdentifiers& GetMakerIdentifiers();
void SetMakerIdentifiers(const MakerIdentifiers& identifiers);
