#pragma once
// The thread that computes previews for one window. The window hands it requests as often as it
// likes; each new request cancels the one running and replaces any still waiting, so the thread
// only ever works on the newest. A finished result is kept for the window and announced with one
// MSG_PREVIEW_READY: while that message is unanswered no second one is posted, so the window's work
// never grows with the number of requests. Stopping cancels the run and joins the thread; nothing is
// posted after it returns.

#include <windows.h>

#include <functional>
#include <string>

#include "engine/Preview.h"

// Posted to the served window: a result is ready for TakePreviewResult.
constexpr UINT MSG_PREVIEW_READY = WM_APP + 30;

// Runs on the worker before the walk and may finish the request there (a rule's preview checks the
// editor's input, which reads the file system). False with the reason in stoppedBy means there is
// nothing to walk: the result carries only that reason.
using PreviewPreparation = std::function<bool(PreviewRequest& request, std::wstring& stoppedBy)>;

struct PreviewWorker;

// Starts the thread for window (UI thread). Null when it cannot be started.
PreviewWorker* StartPreviewWorker(HWND window);

// Hands the worker a request (UI thread); prepare may be empty.
void RequestPreview(PreviewWorker* worker, PreviewRequest request, PreviewPreparation prepare = {});

// The newest finished result, on MSG_PREVIEW_READY (UI thread). False when there is none (it was
// taken already, or a newer request replaced it).
bool TakePreviewResult(PreviewWorker* worker, PreviewResult& result);

// True while a request waits or runs.
bool IsPreviewBusy(PreviewWorker* worker);

// Cancels what runs, joins the thread and frees the worker (UI thread; null is allowed).
void StopPreviewWorker(PreviewWorker* worker);
