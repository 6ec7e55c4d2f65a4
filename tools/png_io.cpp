/*
 * Reads a PNG into 8-bit RGBA and writes 4-bit palette PNGs through libpng, with streams supplying
 * the bytes. ReadPng and WriteIndexedPng open the stream, create the libpng structs and free them,
 * while RunRead and RunWrite hold the setjmp and make the calls that may fail. A libpng failure
 * reaches OnError, which stores the text in the shared IoContext and jumps back to that setjmp.
 * The Run function then returns normally, so cleanup happens in one place and the stored message
 * is still there to report.
 */
#include "tools/png_io.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <fstream>

#include "platform/planar.h"

namespace kxpic {
namespace {

// Everything libpng's callbacks touch. It lives in the caller's frame, above
// the setjmp, and has no destructor to skip when png_error jumps back.
struct IoContext {
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    std::array<char, 200> message{};
};

// Must not return: libpng treats an error handler as the end of the call. The message array starts
// zeroed and at most 199 characters are copied, so the text stays terminated even when cut.
void OnError(png_structp png, png_const_charp msg) {
    auto* ctx = static_cast<IoContext*>(png_get_error_ptr(png));
    std::strncpy(ctx->message.data(), msg, ctx->message.size() - 1);
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on; with a null handler libpng would print them to
// stderr.
void OnWarning(png_structp /*png*/, png_const_charp /*msg*/) {}

void ReadData(png_structp png, png_bytep data, png_size_t length) {
    auto* ctx = static_cast<IoContext*>(png_get_io_ptr(png));
    ctx->in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    // libpng expects the full length or an error, so a short read ends the decode here.
    if (static_cast<png_size_t>(ctx->in->gcount()) != length) png_error(png, "the file ends early");
}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
    auto* ctx = static_cast<IoContext*>(png_get_io_ptr(png));
    ctx->out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!*ctx->out) png_error(png, "write failed");
}

void FlushData(png_structp png) {
    auto* ctx = static_cast<IoContext*>(png_get_io_ptr(png));
    ctx->out->flush();
}

// State of one read that must survive a longjmp: kept out of the frame that
// calls setjmp, so nothing in that frame changes after the jump is armed.
struct ReadJob {
    IoContext ctx;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Pointers into the output image's pixels, not owned memory.
    std::vector<png_bytep> rows;
    std::string refusal;  // from the size check
};

// Returns 0 on success, 1 when libpng failed (message in ctx), 2 when the size check refused.
int RunRead(ReadJob& job, const SizeCheck& check, RgbaImage& out) {
    // Must come before any libpng call that can fail, and this frame must still be active when
    // OnError jumps.
    if (setjmp(png_jmpbuf(job.png))) return 1;
    png_set_read_fn(job.png, &job.ctx, ReadData);
    // ReadPng has already consumed the 8 signature bytes, so libpng must start at the first chunk.
    png_set_sig_bytes(job.png, 8);
    png_read_info(job.png, job.info);
    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    // An empty check accepts every size.
    job.refusal = check ? check(width, height) : std::string();
    if (!job.refusal.empty()) return 2;

    const int type = png_get_color_type(job.png, job.info);
    const int depth = png_get_bit_depth(job.png, job.info);
    const bool hasTrns = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
    // The transforms below bring every colour type to four 8-bit channels. A 1-bit grey image
    // without tRNS is expanded to 8 bits, copied to three channels, then given a 0xFF filler as
    // opaque alpha. A palette image with tRNS gets its alpha from that chunk, so the filler is
    // skipped.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
    if (hasTrns) png_set_tRNS_to_alpha(job.png);
    if (depth == 16) png_set_strip_16(job.png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(job.png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !hasTrns) png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    // The row pointers set below leave exactly width * 4 bytes per row, 20 for a width of 5; a
    // longer row would overrun its slot.
    if (png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(width) * 4)
        png_error(job.png, "unexpected row layout");

    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = out.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    // Decodes all interlace passes into out.rgba, which must not be resized while the row pointers
    // are in use.
    png_read_image(job.png, job.rows.data());
    // Reads on to the end chunk, so damage after the pixels can still fail the read with out
    // already filled.
    png_read_end(job.png, nullptr);
    return 0;
}

struct WriteJob {
    IoContext ctx;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    std::array<png_color, 16> palette{};
};

// Needs at least width * height entries in indices, stored row by row. Returns false with the
// message in job.ctx when libpng fails.
bool RunWrite(WriteJob& job, const std::vector<std::uint8_t>& indices, png_uint_32 width,
              png_uint_32 height) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_write_fn(job.png, &job.ctx, WriteData, FlushData);
    png_set_IHDR(job.png, job.info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(job.png, job.info, job.palette.data(), static_cast<int>(job.palette.size()));
    png_write_info(job.png, job.info);
    // Two pixels share a byte, rounded up: width 5 takes 3 bytes, and the last low nibble stays
    // zero.
    job.row.assign((static_cast<std::size_t>(width) + 1) / 2, 0);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Pixels are ORed in, so the previous row's bits must be cleared first.
        std::fill(job.row.begin(), job.row.end(), 0);
        for (png_uint_32 x = 0; x < width; ++x) {
            // Keeps the index within 16 colours and out of the neighbouring nibble: 18 becomes 2.
            // Pixels 3 and 10 pack to 0x3A.
            const std::uint8_t c = indices[static_cast<std::size_t>(y) * width + x] & 0x0F;
            // Leftmost pixel in the high nibble.
            job.row[x / 2] |= static_cast<png_byte>((x % 2 == 0) ? (c << 4) : c);
        }
        png_write_row(job.png, job.row.data());
    }
    png_write_end(job.png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, const SizeCheck& check, RgbaImage& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open it for reading";
        return false;
    }
    std::array<png_byte, 8> sig{};
    in.read(reinterpret_cast<char*>(sig.data()), sig.size());
    if (in.gcount() != static_cast<std::streamsize>(sig.size()) ||
        png_sig_cmp(sig.data(), 0, sig.size()) != 0) {
        error = "not a PNG file";
        return false;
    }
    ReadJob job;
    job.ctx.in = &in;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.ctx, OnError, OnWarning);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    if (job.png == nullptr || job.info == nullptr) {
        png_destroy_read_struct(&job.png, &job.info, nullptr);
        error = "out of memory";
        return false;
    }
    const int result = RunRead(job, check, out);
    // Runs on success and failure alike, since RunRead frees nothing itself.
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (result == 1) error = std::string("bad PNG: ") + job.ctx.message.data();
    if (result == 2) error = job.refusal;
    return result == 0;
}

bool WriteIndexedPng(const std::string& path, const std::vector<std::uint8_t>& indices, std::uint32_t width,
                     std::uint32_t height, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create it";
        return false;
    }
    WriteJob job;
    job.ctx.out = &out;
    for (std::size_t i = 0; i < job.palette.size(); ++i) {
        // The casts keep the low 8 bits, so 0x123456 gives red 0x12, green 0x34 and blue 0x56.
        job.palette[i].red = static_cast<png_byte>(kx::kPalette[i] >> 16);
        job.palette[i].green = static_cast<png_byte>(kx::kPalette[i] >> 8);
        job.palette[i].blue = static_cast<png_byte>(kx::kPalette[i]);
    }
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.ctx, OnError, OnWarning);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    if (job.png == nullptr || job.info == nullptr) {
        png_destroy_write_struct(&job.png, &job.info);
        error = "out of memory";
        return false;
    }
    const bool ok = RunWrite(job, indices, width, height);
    png_destroy_write_struct(&job.png, &job.info);
    if (!ok) {
        error = job.ctx.message.data();
        return false;
    }
    // Closing flushes what the stream still buffers, so a late write error shows only after this
    // call.
    out.close();
    if (!out) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace kxpic
