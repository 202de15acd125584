// tavorin-driver: works the Tavorin window from outside, the way a user does,
// for the end-to-end tests. It runs in the same Wine prefix as the program and
// answers one command a line on standard input with one line on standard
// output: "ok ..." or "err REASON".
//
// Window handles are written in hexadecimal. Texts that come back are the
// hexadecimal Windows-1252 bytes of what the window holds, so that accents and
// blanks can be compared byte for byte. A TEXT argument is the rest of the
// line: "hex:" followed by Windows-1252 bytes in hexadecimal, or else UTF-8.
//
//   find CLASS OWNER TIMEOUT_MS [TITLE]   first visible top-level window
//                                         (CLASS or OWNER "*" for any,
//                                         OWNER "0" for none)
//   list CLASS OWNER [TITLE]              all of those that are visible now
//   listall CLASS OWNER [TITLE]           all of those, shown or not yet
//   info HWND                             class, text, id, style, geometry,
//                                         state of one window
//   children HWND                         its direct children in Z order
//   focus HWND                            focus and active window of its thread
//   click HWND                            a mouse click on a button (BM_CLICK)
//   post HWND MSG WPARAM LPARAM           PostMessage (numbers decimal or 0x hex)
//   sync HWND TIMEOUT_MS                  waits until HWND's thread takes
//                                         messages again; answers microseconds
//   clicksync BUTTON HWND TIMEOUT_MS      click, then sync: microseconds
//   settext HWND TEXT                     WM_SETTEXT
//   item DLG ID                           GetDlgItem (ID decimal or 0x hex)
//   filename DLG                          the file dialog's file-name box
//   combo HWND                            selection and items of a combo box
//   close HWND                            the close box (SC_CLOSE)
//   gone HWND TIMEOUT_MS                  waits until the window is destroyed
//   move HWND X Y                         moves a top-level window
//   redraw HWND                           invalidates and erases it all, as
//                                         when it had been covered
//   icon HWND [TIMEOUT_MS]                which standard icon a message box shows,
//                                         waiting up to TIMEOUT_MS for it to be drawn
//   screen                                the screen's width and height
//   depth                                 the screen's bits a pixel
//   pixels X Y W H                        what the screen shows there, row by
//                                         row, RRGGBB in hexadecimal each
//   frame STYLE EXSTYLE                   the frame around a client area of a
//                                         window of that style (hex), as
//                                         left top right bottom insets
//   cover X Y W H RRGGBB                  a window of that colour over all
//                                         others at that place on the screen,
//                                         which takes no focus
//   uncover                               closes the windows that cover opened
//   lock PATH                             opens a file with no sharing
//   unlock                                closes the files that lock opened
//   quit
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"

namespace {

constexpr UINT kCodePage = 1252;
std::vector<HANDLE> lockedFiles;
struct CoverWindow {
    HANDLE thread;
    HWND hwnd;
};
std::vector<CoverWindow> covers;

// ---- text ------------------------------------------------------------------

// An empty text is "-", so that every field of an answer is one word.
std::string hexOf(const std::string& bytes) { return bytes.empty() ? "-" : tavorin::test::toHex(bytes); }

std::wstring widen(const std::string& s, UINT codePage) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Windows-1252 bytes in hex; a character with no such byte makes it "?" + UTF-8.
std::string cp1252Hex(const std::wstring& w) {
    if (w.empty()) return "-";
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                                      nullptr, 0, nullptr, &lossy);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), s.data(), n,
                        nullptr, &lossy);
    if (!lossy) return hexOf(s);
    const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string u(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), u.data(), m, nullptr, nullptr);
    return "?" + hexOf(u);
}

std::wstring textArgument(const std::string& arg) {
    if (arg.rfind("hex:", 0) != 0) return widen(arg, CP_UTF8);
    return widen(tavorin::test::fromHex(arg.substr(4)), kCodePage);
}

// ---- windows ---------------------------------------------------------------

std::string handle(HWND h) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(h)));
    return buf;
}

HWND parseHandle(const std::string& s) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(s.c_str(), nullptr, 16)));
}

std::wstring className(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

// WM_GETTEXT reaches controls of another process too (the platform carries the
// text across); a window that does not answer in time reads as empty.
std::wstring windowText(HWND h) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 5000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 5000,
                             &got))
        return {};
    text.resize(got);
    return text;
}

struct Filter {
    std::wstring cls;  // empty for any
    bool anyOwner = true;
    HWND owner = nullptr;
    bool anyTitle = true;
    std::wstring title;
    bool visibleOnly = true;
};

bool matches(HWND h, const Filter& f) {
    if (f.visibleOnly && !IsWindowVisible(h)) return false;
    if (!f.cls.empty() && lstrcmpiW(className(h).c_str(), f.cls.c_str()) != 0) return false;
    if (!f.anyOwner && GetWindow(h, GW_OWNER) != f.owner) return false;
    if (!f.anyTitle) {
        wchar_t buf[512] = {};
        GetWindowTextW(h, buf, 512);
        if (f.title != buf) return false;
    }
    return true;
}

struct Search {
    const Filter* filter;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    if (matches(h, *s->filter)) s->found.push_back(h);
    return TRUE;
}

std::vector<HWND> topLevel(const Filter& f) {
    Search search{&f, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Filter parseFilter(const std::string& cls, const std::string& owner, const std::string& title, bool hasTitle) {
    Filter f;
    if (cls != "*") f.cls = widen(cls, CP_UTF8);
    if (owner != "*") {
        f.anyOwner = false;
        f.owner = owner == "0" ? nullptr : parseHandle(owner);
    }
    if (hasTitle) {
        f.anyTitle = false;
        f.title = textArgument(title);
    }
    return f;
}

template <class Ready>
bool waitFor(DWORD timeoutMs, Ready ready) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
}

// BM_CLICK makes the button go through a mouse click (press, release, the
// notification to its parent). It is queued among the sent messages, which the
// button's thread takes first and in order, so that a later sync cannot
// overtake it; it returns at once, since the click may open a modal dialog.
bool clickButton(HWND button) { return SendNotifyMessageW(button, BM_CLICK, 0, 0) != 0; }

// Microseconds until the window's thread handles a sent message, which it does
// once it is back in a message loop (its own, a dialog's or a message box's).
bool syncWith(HWND h, DWORD timeoutMs, long long& micros) {
    const auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    const bool ok = SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
    micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

// ---- the message box icon ---------------------------------------------------

// Pixels of a rectangle of the screen, as 0x00RRGGBB, row by row.
std::vector<COLORREF> grab(HDC source, int x, int y, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(source);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    BitBlt(dc, 0, 0, w, h, source, x, y, SRCCOPY);
    GdiFlush();
    std::vector<COLORREF> px(static_cast<const COLORREF*>(bits), static_cast<const COLORREF*>(bits) + w * h);
    for (auto& p : px) p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return px;
}

// The system icon drawn as a static icon control draws it: on the dialog face.
std::vector<COLORREF> renderIcon(LPCWSTR id, int w, int h) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
    DrawIconEx(dc, 0, 0, LoadIconW(nullptr, id), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    GdiFlush();
    std::vector<COLORREF> px(static_cast<const COLORREF*>(bits), static_cast<const COLORREF*>(bits) + w * h);
    for (auto& p : px) p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return px;
}

std::string iconOf(HWND box) {
    HWND icon = nullptr;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (lstrcmpiW(className(c).c_str(), L"Static") == 0 &&
            (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(c))
            icon = c;
    if (!icon) return "none";
    RECT r;
    GetWindowRect(icon, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return "none";
    HDC screen = GetDC(nullptr);
    const auto shown = grab(screen, r.left, r.top, w, h);
    ReleaseDC(nullptr, screen);
    const struct {
        const char* name;
        LPCWSTR id;
    } candidates[] = {{"exclamation", IDI_EXCLAMATION},
                      {"information", IDI_ASTERISK},
                      {"error", IDI_HAND},
                      {"question", IDI_QUESTION}};
    for (const auto& c : candidates)
        if (renderIcon(c.id, w, h) == shown) return c.name;
    return "other";
}

// ---- a window over the others ----------------------------------------------

struct CoverRequest {
    int x, y, w, h;
    COLORREF colour;
    HANDLE created;  // set once hwnd is made (or could not be)
    HWND hwnd;
};

LRESULT CALLBACK coverProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(h, message, wParam, lParam);
    }
}

// The window lives on a thread of its own, whose loop paints it while the
// driver's own thread waits for the next command.
DWORD WINAPI coverThread(LPVOID parameter) {
    auto* request = static_cast<CoverRequest*>(parameter);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = coverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TavorinDriverCover";
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    HWND h = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, windowClass.lpszClassName,
                             L"cover", WS_POPUP, request->x, request->y, request->w, request->h, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
    if (h) {
        SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(request->colour));
        ShowWindow(h, SW_SHOWNOACTIVATE);
        UpdateWindow(h);
    }
    request->hwnd = h;
    SetEvent(request->created);
    if (!h) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

std::string cover(int x, int y, int w, int h, unsigned long rgb) {
    CoverRequest request{x, y, w, h, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF),
                         CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
    HANDLE thread = CreateThread(nullptr, 0, coverThread, &request, 0, nullptr);
    if (!thread) {
        CloseHandle(request.created);
        return "err cannot start a thread";
    }
    WaitForSingleObject(request.created, INFINITE);
    CloseHandle(request.created);
    if (!request.hwnd) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return "err cannot create the window";
    }
    covers.push_back({thread, request.hwnd});
    return "ok " + handle(request.hwnd);
}

// Each cover's thread ends once its window is gone.
void uncover() {
    for (const CoverWindow& c : covers) {
        PostMessageW(c.hwnd, WM_CLOSE, 0, 0);
        WaitForSingleObject(c.thread, 10000);
        CloseHandle(c.thread);
    }
    covers.clear();
}

// ---- commands --------------------------------------------------------------

// The first `fields` words; what follows the space after the last of them is
// the TEXT argument.
std::vector<std::string> split(const std::string& line, std::size_t fields, std::string& rest, bool& hasRest) {
    std::vector<std::string> out;
    std::size_t i = 0;
    hasRest = false;
    while (out.size() < fields) {
        const std::size_t sp = line.find(' ', i);
        if (sp == std::string::npos) {
            if (i < line.size()) out.push_back(line.substr(i));
            return out;
        }
        out.push_back(line.substr(i, sp - i));
        i = sp + 1;
    }
    rest = line.substr(i);
    hasRest = true;
    return out;
}

std::string info(HWND h) {
    if (!IsWindow(h)) return "err no such window";
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    HWND parent = GetAncestor(h, GA_PARENT);
    const bool child = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0;
    POINT rel{wr.left, wr.top};
    if (child) ScreenToClient(parent, &rel);
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(h, &pid);
    long check = -1;
    if (lstrcmpiW(className(h).c_str(), L"Button") == 0) {
        DWORD_PTR r = 0;
        if (SendMessageTimeoutW(h, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &r)) check = static_cast<long>(r);
    }
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  " id=%d style=%08lX exstyle=%08lX parent=%s owner=%s window=%ld,%ld,%ld,%ld rel=%ld,%ld"
                  " client=%ld,%ld,%ld,%ld enabled=%d visible=%d check=%ld pid=%lu tid=%lu",
                  GetDlgCtrlID(h), static_cast<unsigned long>(GetWindowLongW(h, GWL_STYLE)),
                  static_cast<unsigned long>(GetWindowLongW(h, GWL_EXSTYLE)),
                  handle(child ? parent : nullptr).c_str(), handle(GetWindow(h, GW_OWNER)).c_str(), wr.left,
                  wr.top, wr.right - wr.left, wr.bottom - wr.top, rel.x, rel.y, origin.x, origin.y,
                  cr.right - cr.left, cr.bottom - cr.top, IsWindowEnabled(h) ? 1 : 0, IsWindowVisible(h) ? 1 : 0,
                  check, pid, tid);
    return "ok class=" + cp1252Hex(className(h)) + " text=" + cp1252Hex(windowText(h)) + buf;
}

BOOL CALLBACK firstEdit(HWND h, LPARAM p) {
    if (lstrcmpiW(className(h).c_str(), L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(p) = h;
    return FALSE;
}

// The file-name box of a file dialog: the edit inside the combo box 0x47C of
// the Explorer dialogs, or the plain edit 0x480.
HWND fileNameBox(HWND dlg) {
    HWND box = GetDlgItem(dlg, 0x47C);
    if (!box) return GetDlgItem(dlg, 0x480);
    HWND edit = nullptr;
    EnumChildWindows(box, firstEdit, reinterpret_cast<LPARAM>(&edit));
    return edit ? edit : box;
}

std::string comboItems(HWND h) {
    DWORD_PTR count = 0, sel = 0;
    if (!SendMessageTimeoutW(h, CB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &count)) return "err no answer";
    SendMessageTimeoutW(h, CB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &sel);
    std::string out = "ok sel=" + std::to_string(static_cast<long>(sel)) + " items=";
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(h, CB_GETLBTEXTLEN, i, 0, SMTO_NORMAL, 5000, &length);
        std::wstring item(length + 1, L'\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()), SMTO_NORMAL, 5000, &got);
        item.resize(length);
        if (i) out += ',';
        out += cp1252Hex(item);
    }
    return out;
}

std::string run(const std::string& line) {
    const std::string verb = line.substr(0, line.find(' '));
    const std::string args = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    std::string rest;
    bool hasRest = false;

    if (verb == "find") {
        const auto a = split(args, 3, rest, hasRest);
        if (a.size() < 3) return "err usage: find CLASS OWNER TIMEOUT_MS [TITLE]";
        const Filter f = parseFilter(a[0], a[1], rest, hasRest);
        HWND found = nullptr;
        if (!waitFor(static_cast<DWORD>(std::atol(a[2].c_str())), [&] {
                const auto all = topLevel(f);
                if (!all.empty()) found = all.front();
                return found != nullptr;
            }))
            return "err timeout";
        return "ok " + handle(found);
    }
    if (verb == "list" || verb == "listall") {
        const auto a = split(args, 2, rest, hasRest);
        if (a.size() < 2) return "err usage: " + verb + " CLASS OWNER [TITLE]";
        Filter f = parseFilter(a[0], a[1], rest, hasRest);
        f.visibleOnly = verb == "list";
        std::string out = "ok";
        for (HWND h : topLevel(f)) out += " " + handle(h);
        return out;
    }
    if (verb == "info") return info(parseHandle(args));
    if (verb == "children") {
        std::string out = "ok";
        for (HWND c = GetWindow(parseHandle(args), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out += " " + handle(c);
        return out;
    }
    if (verb == "focus") {
        GUITHREADINFO gti = {};
        gti.cbSize = sizeof gti;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(parseHandle(args), nullptr), &gti)) return "err no thread info";
        return "ok focus=" + handle(gti.hwndFocus) + " active=" + handle(gti.hwndActive);
    }
    if (verb == "click") {
        if (!clickButton(parseHandle(args))) return "err cannot send";
        return "ok";
    }
    if (verb == "post") {
        const auto a = split(args, 4, rest, hasRest);
        if (a.size() < 4) return "err usage: post HWND MSG WPARAM LPARAM";
        auto number = [](const std::string& s) { return std::strtoul(s.c_str(), nullptr, 0); };
        if (!PostMessageW(parseHandle(a[0]), static_cast<UINT>(number(a[1])), static_cast<WPARAM>(number(a[2])),
                          static_cast<LPARAM>(number(a[3]))))
            return "err cannot post";
        return "ok";
    }
    if (verb == "sync" || verb == "clicksync") {
        const bool click = verb == "clicksync";
        const auto a = split(args, click ? 3 : 2, rest, hasRest);
        if (a.size() < (click ? 3u : 2u)) return "err usage: [click]sync [BUTTON] HWND TIMEOUT_MS";
        long long micros = 0;
        const auto start = std::chrono::steady_clock::now();
        if (click && !clickButton(parseHandle(a[0]))) return "err cannot send";
        if (!syncWith(parseHandle(a[click ? 1 : 0]), static_cast<DWORD>(std::atol(a[click ? 2 : 1].c_str())), micros))
            return "err timeout";
        micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        return "ok " + std::to_string(micros);
    }
    if (verb == "settext") {
        const auto a = split(args, 1, rest, hasRest);
        if (a.empty()) return "err usage: settext HWND TEXT";
        const std::wstring text = textArgument(rest);
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(parseHandle(a[0]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                 SMTO_NORMAL, 5000, &r))
            return "err no answer";
        return "ok";
    }
    if (verb == "item") {
        const auto a = split(args, 2, rest, hasRest);
        if (a.size() < 2) return "err usage: item DLG ID";
        HWND h = GetDlgItem(parseHandle(a[0]), static_cast<int>(std::strtol(a[1].c_str(), nullptr, 0)));
        return h ? "ok " + handle(h) : "err no such item";
    }
    if (verb == "filename") {
        HWND h = fileNameBox(parseHandle(args));
        return h ? "ok " + handle(h) : "err no file-name box";
    }
    if (verb == "combo") return comboItems(parseHandle(args));
    if (verb == "close") {
        if (!PostMessageW(parseHandle(args), WM_SYSCOMMAND, SC_CLOSE, 0)) return "err cannot post";
        return "ok";
    }
    if (verb == "gone") {
        const auto a = split(args, 2, rest, hasRest);
        if (a.size() < 2) return "err usage: gone HWND TIMEOUT_MS";
        HWND h = parseHandle(a[0]);
        return waitFor(static_cast<DWORD>(std::atol(a[1].c_str())), [&] { return !IsWindow(h); }) ? "ok"
                                                                                                 : "err timeout";
    }
    if (verb == "move") {
        const auto a = split(args, 3, rest, hasRest);
        if (a.size() < 3) return "err usage: move HWND X Y";
        if (!SetWindowPos(parseHandle(a[0]), nullptr, std::atoi(a[1].c_str()), std::atoi(a[2].c_str()), 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            return "err cannot move";
        return "ok";
    }
    if (verb == "redraw") {
        if (!RedrawWindow(parseHandle(args), nullptr, nullptr,
                          RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN))
            return "err cannot redraw";
        return "ok";
    }
    if (verb == "icon") {
        // The box is drawn a little after it shows, later still on a busy
        // machine: the icon is read until it is a standard one or the time
        // is up.
        const auto a = split(args, 2, rest, hasRest);
        if (a.empty()) return "err usage: icon HWND [TIMEOUT_MS]";
        const HWND box = parseHandle(a[0]);
        const DWORD timeout = a.size() > 1 ? static_cast<DWORD>(std::atol(a[1].c_str())) : 0;
        std::string seen;
        waitFor(timeout, [&] {
            seen = iconOf(box);
            return seen != "other" && seen != "none";
        });
        return "ok " + seen;
    }
    if (verb == "screen")
        return "ok " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " " + std::to_string(GetSystemMetrics(SM_CYSCREEN));
    if (verb == "depth") {
        HDC screen = GetDC(nullptr);
        const int bits = GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
        return "ok " + std::to_string(bits);
    }
    if (verb == "pixels") {
        const auto a = split(args, 4, rest, hasRest);
        if (a.size() < 4) return "err usage: pixels X Y W H";
        const int w = std::atoi(a[2].c_str()), h = std::atoi(a[3].c_str());
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return "err bad size";
        HDC screen = GetDC(nullptr);
        const auto shown = grab(screen, std::atoi(a[0].c_str()), std::atoi(a[1].c_str()), w, h);
        ReleaseDC(nullptr, screen);
        std::string out = "ok ";
        char hex[8];
        for (const COLORREF p : shown) {
            std::snprintf(hex, sizeof hex, "%06lX", static_cast<unsigned long>(p & 0xFFFFFF));
            out += hex;
        }
        return out;
    }
    if (verb == "frame") {
        const auto a = split(args, 2, rest, hasRest);
        if (a.size() < 2) return "err usage: frame STYLE EXSTYLE";
        RECT r{0, 0, 0, 0};
        if (!AdjustWindowRectEx(&r, std::strtoul(a[0].c_str(), nullptr, 16), FALSE,
                                std::strtoul(a[1].c_str(), nullptr, 16)))
            return "err cannot compute";
        return "ok " + std::to_string(-r.left) + " " + std::to_string(-r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    }
    if (verb == "cover") {
        const auto a = split(args, 5, rest, hasRest);
        if (a.size() < 5) return "err usage: cover X Y W H RRGGBB";
        return cover(std::atoi(a[0].c_str()), std::atoi(a[1].c_str()), std::atoi(a[2].c_str()),
                     std::atoi(a[3].c_str()), std::strtoul(a[4].c_str(), nullptr, 16));
    }
    if (verb == "uncover") {
        uncover();
        return "ok";
    }
    if (verb == "lock") {
        HANDLE f = CreateFileW(textArgument(args).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return "err cannot open (" + std::to_string(GetLastError()) + ")";
        lockedFiles.push_back(f);
        return "ok";
    }
    if (verb == "unlock") {
        for (HANDLE f : lockedFiles) CloseHandle(f);
        lockedFiles.clear();
        return "ok";
    }
    return "err unknown command " + verb;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line == "quit") break;
        const std::string answer = run(line) + "\n";
        std::fputs(answer.c_str(), stdout);
    }
    for (HANDLE f : lockedFiles) CloseHandle(f);
    uncover();
    return 0;
}
