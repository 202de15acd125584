// Loading a bitmap file as the 127 x 63 picture.
//
// The platform loader, LoadImageA, reads the file and scales it. Wine's
// loader, though, returns an all-black bitmap of the right size for a file
// whose rows are stored top-down (a negative height) instead of its picture.
// Such files are therefore drawn here with StretchDIBits, which takes
// top-down device-independent bitmaps; every other file goes to LoadImageA.

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "front_end.h"
#include "tavorin/tavorin.h"

namespace {

// A top-down file holds an uncompressed picture, so its size follows from
// its dimensions; this bounds what is read into memory (8 megapixels at 32
// bits, more at fewer).
constexpr std::uint64_t kMaxFileBytes = 128u << 20;

// The file header and the info header that follows it. The 14-byte file
// header would be padded in front of the other, so each is copied alone.
struct FileStart {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};
constexpr std::size_t kFileStartBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);

bool readFileStart(const std::uint8_t* bytes, std::size_t size, FileStart& start) {
    if (size < kFileStartBytes) return false;
    std::memcpy(&start.file, bytes, sizeof start.file);
    std::memcpy(&start.info, bytes + sizeof start.file, sizeof start.info);
    return true;
}

bool readFile(const char* path, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              static_cast<std::uint64_t>(size.QuadPart) <= limit;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            CloseHandle(file);
            return false;
        }
        DWORD done = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                                        nullptr) &&
                               done == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

bool isTopDownBitmapFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::uint8_t bytes[kFileStartBytes];
    DWORD done = 0;
    const bool read = ReadFile(file, bytes, sizeof bytes, &done, nullptr);
    CloseHandle(file);
    FileStart start{};
    return read && readFileStart(bytes, done, start) && start.file.bfType == 0x4D42 /* "BM" */ &&
           start.info.biSize >= sizeof(BITMAPINFOHEADER) && start.info.biHeight < 0;
}

// The file's own header, colour masks and palette, checked to lie within
// the file together with every row that the header describes, so that GDI
// reads nothing beyond it.
const BITMAPINFO* checkedTopDownInfo(const std::vector<std::uint8_t>& bytes, const std::uint8_t*& bits) {
    FileStart start{};
    if (!readFileStart(bytes.data(), bytes.size(), start)) return nullptr;
    const BITMAPINFOHEADER& h = start.info;
    if (h.biWidth <= 0 || h.biHeight >= 0 || h.biHeight == INT32_MIN || h.biPlanes != 1) return nullptr;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;
    const std::uint16_t depth = h.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;
    if (h.biCompression == BI_BITFIELDS && depth != 16 && depth != 32) return nullptr;

    std::uint64_t colours = depth <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << depth) : h.biClrUsed;
    if (depth <= 8 && colours > (1u << depth)) return nullptr;
    // With the 40-byte header the three masks follow it; later headers hold them.
    const std::uint64_t masks =
        h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER) ? 3 * 4 : 0;
    const std::uint64_t infoEnd = sizeof(BITMAPFILEHEADER) + std::uint64_t{h.biSize} + masks + 4 * colours;

    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(h.biWidth)} * depth + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(-static_cast<std::int64_t>(h.biHeight));
    const std::uint64_t bitsEnd = std::uint64_t{start.file.bfOffBits} + stride * rows;
    if (infoEnd > bytes.size() || bitsEnd > bytes.size()) return nullptr;

    bits = bytes.data() + start.file.bfOffBits;
    return reinterpret_cast<const BITMAPINFO*>(bytes.data() + sizeof(BITMAPFILEHEADER));
}

// A display-compatible 127 x 63 bitmap with the file's picture stretched
// onto it, as the loader makes for other files; null if it does not load.
HBITMAP loadTopDownBitmap(HDC display, const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, kMaxFileBytes)) return nullptr;
    const std::uint8_t* bits = nullptr;
    const BITMAPINFO* info = checkedTopDownInfo(bytes, bits);
    if (!info) return nullptr;

    HBITMAP picture = CreateCompatibleBitmap(display, tavorin::kPictureWidth, tavorin::kPictureHeight);
    HDC dc = CreateCompatibleDC(display);
    HGDIOBJ previous = SelectObject(dc, picture);
    // Averaging, as the platform loader scales the other files.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    const int lines = StretchDIBits(dc, 0, 0, tavorin::kPictureWidth, tavorin::kPictureHeight, 0, 0,
                                    info->bmiHeader.biWidth, -info->bmiHeader.biHeight, bits, info,
                                    DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, previous);
    DeleteDC(dc);
    if (lines <= 0) {  // 0, or GDI_ERROR (-1)
        DeleteObject(picture);
        return nullptr;
    }
    return picture;
}

}  // namespace

HBITMAP loadPictureFile(HDC display, const char* path) {
    if (isTopDownBitmapFile(path)) return loadTopDownBitmap(display, path);
    return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, tavorin::kPictureWidth,
                                           tavorin::kPictureHeight, LR_LOADFROMFILE));
}
