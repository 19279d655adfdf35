/*
 * Carries the result of an update check through to its end. HandleUpdateCheckResult deals with the
 * cases that offer nothing, by a message box, a log line or silence; OfferUpdate asks the user and
 * then opens the download page or downloads, verifies and starts the installer. Results arrive as
 * a heap record in a window message, which OnUpdateCheckResultMessage takes over. The returned
 * UpdateOutcome tells the caller how it ended and, through OutcomeEndsProcess, whether the program
 * should go on.
 */
#include "ui/UpdateOffer.h"

#include <shellapi.h>

#include <memory>

#include "base/MakerIdentifiers.h"
#include "base/DataPaths.h"
#include "base/Localization.h"
#include "base/SessionLog.h"
#include "base/Settings.h"
#include "core/RuleModel.h"
#include "net/EarlierInstallers.h"
#include "net/OnlineConfig.h"
#include "net/ReleaseInfo.h"
#include "net/Sha256.h"
#include "ui/UpdateDialog.h"
#include "net/UpdateDownload.h"
#include "ui/DownloadDialog.h"

namespace {

// One optional step, null until set; setting another replaces it.
void (*gAfterAutomaticCheck)(HWND) = nullptr;

void ShowBox(HWND window, const std::wstring& text, const wchar_t* titleKey, UINT icon) {
    MessageBoxW(window, text.c_str(), Translate(titleKey).c_str(), MB_OK | icon);
}

// Lets a translation that begins with line breaks follow other text on the same line: "\r\nVersion
// " becomes "Version ". Text of breaks alone gives an empty string.
std::wstring WithoutLeadingBreaks(std::wstring text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == L'\r' || text[start] == L'\n'))
        ++start;
    return text.substr(start);
}

std::wstring TranslateWithWebsite(const wchar_t* key) {
    return WithWebsite(Translate(key), GetMakerIdentifiers().website);
}

bool StartInstaller(const std::wstring& path) {
    std::wstring folder = GetExeDirectory();
    HINSTANCE started = ShellExecuteW(nullptr, nullptr, path.c_str(), kInstallerParameters,
                                      folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32; the result is not a real instance handle.
    return (INT_PTR)started > 32;
}

// Deletes the file before the box opens, so a refused installer is not left on disk while the box
// waits. The user sees one text for both causes; the log line tells them apart.
UpdateOutcome RefuseDownloaded(HWND window, const std::wstring& path, const wchar_t* logLine) {
    DeleteFileW(path.c_str());
    ShowBox(window, TranslateWithWebsite(L"update.dialog.verify_failed"), L"update.dialog.title",
            MB_ICONERROR);
    WriteLog(logLine, LogLevel::Standard);
    return UpdateOutcome::Aborted;
}

}  // namespace

// A failed start of the installer counts too, not just a successful one.
bool OutcomeEndsProcess(UpdateOutcome outcome) {
    return outcome == UpdateOutcome::InstallerStarted || outcome == UpdateOutcome::InstallerNotStarted;
}

std::wstring WithWebsite(const std::wstring& text, const std::wstring& website) {
    return website.empty() ? text : text + L"\n" + website;
}

// The checks run in a fixed order, since the later fields matter only once the earlier ones hold.
// Up to the offer, a manual check answers with a box, while an automatic one logs or stays silent;
// a found update without a download address shows its box in both cases.
UpdateOutcome HandleUpdateCheckResult(HWND window, const UpdateCheckResult& result) {
    // A build without an update host: the user who asked is told once; at startup it is only a log
    // line, so that a setting the build cannot serve does not raise a box at every start.
    if (!result.configured) {
        if (result.manual)
            ShowBox(window, Translate(L"update.dialog.not_configured"), L"update.dialog.title",
                    MB_ICONINFORMATION);
        else
            WriteLog(L"Automatic update check skipped: updates are not configured in this build.",
                     LogLevel::Standard);
        return UpdateOutcome::NotConfigured;
    }
    if (!result.succeeded) {
        if (result.manual)
            ShowBox(window, Translate(L"update.dialog.fetch_failed"), L"update.dialog.title", MB_ICONWARNING);
        else
            LogDetailed(L"Automatic update check failed: " + result.error);
        return UpdateOutcome::Failed;
    }
    if (!result.updateAvailable) {
        if (result.manual)
            ShowBox(window, Translate(L"update.dialog.uptodate"), L"update.dialog.title", MB_ICONINFORMATION);
        return UpdateOutcome::UpToDate;
    }
    // A manual check passes over the stored skip, so a user who asks can still get a version
    // skipped earlier.
    if (!result.manual) {
        std::wstring skipped = GlobalSettings().ignoreUpdateUpToVersion;
        if (!skipped.empty() && !IsNewerVersion(skipped, result.latestVersion)) {
            LogDetailed(L"Update available (" + result.latestVersion + L") but ignored by user preference.");
            return UpdateOutcome::Ignored;
        }
    }
    std::wstring headline = Translate(L"update.dialog.available_prefix") + result.latestVersion;
    std::wstring versionLine =
        WithoutLeadingBreaks(Translate(L"update.dialog.current_version_prefix")) + kAppVersion + L".";
    if (result.downloadUrl.empty()) {
        ShowBox(window,
                headline + L" " + versionLine + TranslateWithWebsite(L"update.dialog.no_download_url"),
                L"update.dialog.available_title", MB_ICONINFORMATION);
        return UpdateOutcome::NoDownload;
    }
    return OfferUpdate(window, result, headline, versionLine);
}

UpdateOutcome OfferUpdate(HWND window, const UpdateCheckResult& result, const std::wstring& headline,
                          const std::wstring& versionLine) {
    bool portable = IsPortableMode();
    bool skip = false;
    bool accepted =
        ShowUpdateAvailableDialog(window, headline, versionLine, result.releaseNotes, portable, skip);
    // Handled before the answer is looked at, because the check box is independent of the buttons:
    // the skip is saved even when the update is accepted.
    if (skip) {
        GlobalSettings().ignoreUpdateUpToVersion = result.latestVersion;
        SaveSettings();
        LogDetailed(L"User chose to skip version " + result.latestVersion);
    }
    if (!accepted)
        return UpdateOutcome::NotNow;
    // Portable mode ends with the browser; no installer is downloaded or started.
    if (portable) {
        ShellExecuteW(window, L"open", result.downloadUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return UpdateOutcome::OpenedDownloadPage;
    }
    std::wstring path;
    // The version text becomes part of the file path, so the path is settled before anything is
    // downloaded.
    if (!InstallerPathFor(UserTempFolder(), result.latestVersion, path)) {
        WriteLog(L"Update aborted: computed installer path escaped TEMP directory.", LogLevel::Standard);
        return UpdateOutcome::Aborted;
    }
    // The removal of earlier installers (started at startup, long done by now) must not meet this file.
    JoinEarlierInstallerRemoval(GetTickCount64() + kNetStopDeadlineMs);
    if (!DownloadWithProgress(window, result.downloadUrl, path, result.latestVersion)) {
        WriteLog(L"Update download cancelled or failed.", LogLevel::Standard);
        return UpdateOutcome::Aborted;
    }
    // Without a hash there is nothing to compare with, so the file is refused just like a
    // mismatch. Both tests must stay ahead of StartInstaller.
    if (result.sha256.empty())
        return RefuseDownloaded(window, path, L"Update aborted: no SHA-256 hash provided by server.");
    if (!VerifyFileSha256(path, result.sha256))
        return RefuseDownloaded(window, path, L"Update aborted: SHA-256 mismatch.");
    return StartInstaller(path) ? UpdateOutcome::InstallerStarted : UpdateOutcome::InstallerNotStarted;
}

// The first result is kept in a variable so that a failure there does not keep the second class
// from being registered.
bool RegisterUpdateWindowClasses(HINSTANCE instance) {
    bool dialog = RegisterUpdateDialogClass(instance);
    return RegisterDownloadDialogClass(instance) && dialog;
}

void SetAfterAutomaticUpdateCheck(void (*step)(HWND window)) {
    gAfterAutomaticCheck = step;
}

// Takes ownership of the record, which is deleted on every return. The sender must allocate it
// with new and leave it alone after handing it over.
UpdateOutcome OnUpdateCheckResultMessage(HWND window, LPARAM record) {
    std::unique_ptr<UpdateCheckResult> result((UpdateCheckResult*)record);
    if (!result)
        return UpdateOutcome::Failed;
    UpdateOutcome outcome = HandleUpdateCheckResult(window, *result);
    // Runs once the boxes and dialogs of an automatic check are done, and not when the process is
    // about to end.
    if (!result->manual && !OutcomeEndsProcess(outcome) && gAfterAutomaticCheck != nullptr)
        gAfterAutomaticCheck(window);
    return outcome;
}
