// The loader's parts on their own: the library's phrases reworded, and the
// sizes the format table reads from headers.
#include <gtest/gtest.h>

#include <string>

#include "image/library_phrases.h"
#include "tavorin/picture_format.h"

namespace tavorin::cli {
namespace {

// Each phrase we reword, as the library writes it, and what the user reads.
TEST(LibraryPhrases, EachKnownPhraseBecomesAPlainReason) {
    struct Case {
        const char* library;
        const char* plain;
    };
    // The last row holds two known phrases. "No data returned" alone means no picture data, as in
    // the tiff.c row, but with "Cannot allocate memory" in the same message the memory reason has
    // to win.
    const Case cases[] = {
        {"tavorin-convert: Read Exception () reported by coders/png.c:1012 (PNGErrorHandler)",
         "damaged or incomplete file: unexpected end of file"},
        {"Insufficient image data in file ()", "damaged or incomplete file: unexpected end of file"},
        {"Unexpected end-of-file ()", "damaged or incomplete file: unexpected end of file"},
        {"Premature end of JPEG file", "damaged or incomplete file: unexpected end of file"},
        {"tavorin-convert: No data returned () reported by coders/tiff.c:99 (ReadTIFFImage)",
         "damaged or incomplete file: no picture data"},
        {"Improper image header ()", "damaged or incomplete file: its header is not valid"},
        {"Insufficient memory (case 4) ()", "decoding needed more than  MiB"},
        {"Memory allocation failed ()", "decoding needed more than  MiB"},
        {"png_pixels array exceeds MemoryResource ()", "decoding needed more than  MiB"},
        {"Unable to extend pixel cache (No space left)", "decoding needed more than  MiB"},
        {"Backing store not supported ()", "decoding needed more than  MiB"},
        {"No data returned (big.webp) [Cannot allocate memory]", "decoding needed more than  MiB"},
    };
    // Every row passes Damaged, yet the memory rows must come back without the "damaged or
    // incomplete file" prefix, so a known phrase overrides the kind the caller gives. The match is
    // on the whole text, spacing included.
    for (const Case& c : cases)
        EXPECT_EQ(describe(libraryError(c.library, Failure::Kind::Damaged)), c.plain) << c.library;
}

TEST(LibraryPhrases, OtherMessagesKeepTheirReasonOnOneLine) {
    // The program name, the empty parentheses and everything from "reported by" on are dropped,
    // even across the line break.
    EXPECT_EQ(describe(libraryError("tavorin-convert: Bogus marker length ()\nreported by x.c:1 (f)",
                                    Failure::Kind::Damaged)),
              "damaged or incomplete file: Bogus marker length");
    // The colon after "Corrupt JPEG data" must not be taken for the end of a program name.
    EXPECT_EQ(libraryWarning("Corrupt JPEG data: 3 extraneous bytes before marker 0xdb (, )"),
              "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb ()");
    // A byte count that is a negative number read as unsigned says nothing.
    EXPECT_EQ(describe(libraryError("Read error; got 18446744072709551838 bytes (x)", Failure::Kind::Damaged)),
              "damaged or incomplete file");
    // The count is 2^64 - 999999778, or -999999778 as a signed number. A warning has no kind to
    // fall back on, so it needs a whole sentence of its own.
    EXPECT_EQ(libraryWarning("Read error; got 18446744072709551838 bytes (x)"), "the file is damaged");
    // A remark about how the library is used counts as chatter; a complaint about the picture's
    // own data, as in the next check, must not.
    EXPECT_TRUE(libraryChatter("SetImageAttribute: Extending attribute value text is deprecated! (key=\"comment\")"));
    EXPECT_FALSE(libraryChatter("Bogus Huffman table definition"));
}

PictureFormat sniff(const std::string& bytes) {
    return sniffFormat(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Headers as the formats define them, the size at the fields the readers use.
TEST(PictureFormat, SizesComeFromTheHeaders) {
    using namespace std::string_literals;
    // The bytes are a std::string because headers contain zeros. A row needs the s suffix on its
    // literals, or the text would end at the first zero byte.
    struct Case {
        const char* what;
        std::string bytes;
        const char* format;
        std::uint64_t width, height;
    };
    // Some sizes worked out: the GIF screen is 261x7 and its frame 300x5, and the larger of each
    // side gives 300x7. The top-down BMP stores its height as -63. JPEG puts height first: 0x0fa0
    // is 4000, then 0x1770 is 6000. WebP stores each side less one, so 0x7e (126) means 127.
    const Case cases[] = {
        {"PNG", "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x02\0\0\0\x03"s, "PNG", 258, 3},
        {"GIF: the larger of its logical screen and its first frame, past a colour table and a comment",
         "GIF89a\x05\x01\x07\0\x80\0\0"s + std::string(6, '\0') + "!\xfe\x02hi\0,\0\0\0\0\x2c\x01\x05\0\0"s, "GIF",
         300, 7},
        {"BMP top-down", "BM"s + std::string(12, '\0') + "\x28\0\0\0\x7f\0\0\0\xc1\xff\xff\xff"s, "BMP", 127, 63},
        {"BMP OS/2", "BM"s + std::string(12, '\0') + "\x0c\0\0\0\x10\0\x20\0"s, "BMP", 16, 32},
        {"JPEG past an APP segment, progressive",
         "\xff\xd8\xff\xe0\0\x04xy\xff\xc2\0\x11\x08\x0f\xa0\x17\x70\x03"s, "JPEG", 6000, 4000},
        {"TIFF big-endian", "MM\0*\0\0\0\x08\0\x02\x01\0\0\x03\0\0\0\x01\0\x09\0\0\x01\x01\0\x04\0\0\0\x01\0\0\0\x05"s,
         "TIFF", 9, 5},
        {"TIFF with its width and height tagged twice: the first ones, as libtiff",
         "II*\0\x08\0\0\0\x04\0"
         "\0\x01\x03\0\x01\0\0\0\x09\0\0\0" "\x01\x01\x03\0\x01\0\0\0\x05\0\0\0"
         "\0\x01\x04\0\x01\0\0\0\xff\xff\xff\x0f" "\x01\x01\x04\0\x01\0\0\0\xff\xff\xff\x0f"
         "\0\0\0\0"s,
         "TIFF", 9, 5},
        {"WebP lossless", "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\x7e\xc0\x0f\0"s, "WEBP", 127, 64},
        {"WebP extended", "RIFF\0\0\0\0WEBPVP8X\0\0\0\0\x02\0\0\0\x7e\0\0\x3e\0\0"s, "WEBP", 127, 63},
        {"PGM with a comment", "P5\n# made by hand\n127 63\n255\n"s, "PNM", 127, 63},
    };
    for (const Case& c : cases) {
        const PictureFormat f = sniff(c.bytes);
        // An assertion, not an expectation: a null name ends the test here, before the later
        // checks use a result that recognised nothing.
        ASSERT_NE(f.name, nullptr) << c.what;
        EXPECT_STREQ(f.name, c.format) << c.what;
        EXPECT_TRUE(f.sizeKnown) << c.what;
        EXPECT_EQ(f.width, c.width) << c.what;
        EXPECT_EQ(f.height, c.height) << c.what;
    }
    EXPECT_EQ(sniff("just text").name, nullptr);
    // A negative PNM width is invalid, unlike the negative BMP height above, which only marks the
    // row order.
    EXPECT_TRUE(sniff("P6\n-5 3\n255\n").sizeInvalid);
    EXPECT_FALSE(sniff("\xff\xd8\xff\xda\0\x02").sizeKnown);  // a scan before any frame header
}

}  // namespace
}  // namespace tavorin::cli
