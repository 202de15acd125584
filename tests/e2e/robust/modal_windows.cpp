#include "modal_windows.h"

#include <algorithm>

namespace e2e {

namespace {

const char* name(ModalKind kind) {
    switch (kind) {
    case ModalKind::OpenDialog: return "open dialog";
    case ModalKind::SaveDialog: return "save dialog";
    case ModalKind::ProgramBox: return "message box";
    case ModalKind::DialogQuestion: return "dialog question";
    case ModalKind::Unknown: break;
    }
    return "unknown window";
}

}  // namespace

std::vector<ModalWindow> modalWindows(Tavorin& app) {
    std::vector<ModalWindow> out;
    for (const Hwnd& h : app.driver().list("#32770", "*")) {
        ModalWindow w{h, ModalKind::Unknown, {}};
        try {
            w.info = app.driver().info(h);
        } catch (const DriverError&) {
            continue;  // closed between the listing and the question
        }
        if (w.info.owner == app.main() && w.info.text == text::kOpenTitle)
            w.kind = ModalKind::OpenDialog;
        else if (w.info.owner == app.main() && w.info.text == text::kSaveTitle)
            w.kind = ModalKind::SaveDialog;
        else if (w.info.owner == "0" && w.info.text == text::kBoxTitle)
            w.kind = ModalKind::ProgramBox;
        out.push_back(std::move(w));
    }
    // The dialogs' own questions are known once the dialogs are.
    for (ModalWindow& w : out) {
        if (w.kind != ModalKind::Unknown) continue;
        const bool ownedByDialog = std::any_of(out.begin(), out.end(), [&](const ModalWindow& d) {
            return (d.kind == ModalKind::OpenDialog || d.kind == ModalKind::SaveDialog) && d.hwnd == w.info.owner;
        });
        if (ownedByDialog) w.kind = ModalKind::DialogQuestion;
    }
    return out;
}

std::string describe(const std::vector<ModalWindow>& windows) {
    if (windows.empty()) return "none";
    std::string out;
    for (const ModalWindow& w : windows)
        out += (out.empty() ? "" : ", ") + std::string(name(w.kind)) + " \"" + w.info.text + "\" (" + w.hwnd +
               ", owner " + w.info.owner + ")";
    return out;
}

}  // namespace e2e
