/*
 * Supports the renderer tests by turning canvas calls into text. TRecordingCanvas writes each
 * drawing call as a line and writes a state setter only when it changes the value the canvas
 * holds. TRecordingTile records drawing into a tile of its own and reports the repeat on the
 * canvas that made it. RendererTest runs content through TPDFRenderer on such a canvas, checks
 * that clip pushes and pops balance, and builds dictionaries, streams and indirect objects in a
 * store bound to its context. The JPEG and JP2 encoders and LargestChannelDifference make and
 * compare pictures for image tests.
 */
#pragma once

// What the renderer's tests share: a canvas that writes down the calls that
// reach it, and a fixture that runs contents on it.

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <jpeglib.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf::test {

// Uses %g, so at most six significant digits: 10 prints as "10", 0.5 as "0.5" and 1e300 as
// "1e+300", and values that differ only past the sixth digit print alike.
inline std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Six lowercase hex digits for red, green and blue, with no alpha; the eight bytes hold those
// digits and the terminator.
inline std::string Hex(TColor color)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", ColorRed(color), ColorGreen(color), ColorBlue(color));
    return text;
}

// Writes down what reaches it; state setters only where they change what
// the canvas holds (starting from the defaults of a content), so a table
// row shows just what an operator did.
class TRecordingCanvas : public TPDFGenericCanvas {
public:
    void BeginPath() override { Add("BeginPath"); }
    void MoveTo(double x, double y) override { Add("MoveTo " + Number(x) + " " + Number(y)); }
    void LineTo(double x, double y) override { Add("LineTo " + Number(x) + " " + Number(y)); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Add("CurveTo " + Number(x1) + " " + Number(y1) + " " + Number(x2) + " " + Number(y2) + " " + Number(x3) + " " +
            Number(y3));
    }
    void QuadTo(double cx, double cy, double x, double y) override
    {
        Add("QuadTo " + Number(cx) + " " + Number(cy) + " " + Number(x) + " " + Number(y));
    }
    void ClosePath() override { Add("ClosePath"); }
    void StrokePath() override { Add("Stroke"); }
    void FillPath() override { Add("Fill"); }
    void FillAndStrokePath() override { Add("FillStroke"); }
    // The picture's size, then its upper-left, upper-right and lower-left corners.
    void DrawGraphic(const QImage& graphic, double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Add("DrawGraphic " + std::to_string(graphic.width()) + "x" + std::to_string(graphic.height()) + " " +
            Number(x1) + " " + Number(y1) + " " + Number(x2) + " " + Number(y2) + " " + Number(x3) + " " + Number(y3));
    }
    void DrawGlyphMask(const QImage& mask, int x, int y) override
    {
        Add("GlyphMask " + Number(x) + " " + Number(y) + " " + Number(mask.width()) + "x" + Number(mask.height()));
    }
    void SetFillColor(TColor color) override { Change("FillColor", Hex(color)); }
    void SetStrokeColor(TColor color) override { Change("StrokeColor", Hex(color)); }
    void SetFillAlpha(double alpha) override { Change("FillAlpha", Number(alpha)); }
    void SetStrokeAlpha(double alpha) override { Change("StrokeAlpha", Number(alpha)); }
    void SetLineWidth(double width) override { Change("Width", Number(width)); }
    void SetLineCap(int cap) override { Change("Cap", Number(cap)); }
    void SetLineJoin(int join) override { Change("Join", Number(join)); }
    void SetMiterLimit(double limit) override { Change("Miter", Number(limit)); }
    void SetDash(std::vector<float> dashes, double phase) override
    {
        // Pairs {2, 1} with phase 0.5 give "Dash [2 1] 0.5"; an empty array with phase 0 gives "[]
        // 0", the default, so Change records nothing.
        std::string text = "[";
        for (std::size_t i = 0; i < dashes.size(); ++i)
            text += (i ? " " : "") + Number(dashes[i]);
        Change("Dash", text + "] " + Number(phase));
    }
    void SetFillMode(int rule) override { Change("Rule", Number(rule)); }
    void SetFillPaint(std::shared_ptr<TPDFPaint> paint) override { Change("FillPaint", paint ? "set" : "none"); }
    void SetStrokePaint(std::shared_ptr<TPDFPaint> paint) override { Change("StrokePaint", paint ? "set" : "none"); }
    // The paint's colour at the device pixel (0, 0), in hex.
    void PaintClip(TPDFPaint& paint) override
    {
        // Row asks for one pixel at device row 0, column 0; the eight hex digits include the alpha
        // byte.
        uint32_t pixel = 0;
        paint.Row(0, 0, 1, &pixel);
        char text[16];
        std::snprintf(text, sizeof text, "%08x", pixel);
        Add(std::string("PaintClip ") + text);
    }
    // Records the tile's size and, when it is repeated, what was drawn on it and how it repeats.
    std::unique_ptr<TPDFTile> NewTile(int width, int height) override;
    void ClipPath(int rule) override { Add("Clip " + Number(rule)); }
    void EndPath() override { Add("EndPath"); }
    void PushClip() override
    {
        // Counted apart from Calls so that Run can check that every push was popped.
        ++Pushes;
        Add("PushClip");
    }
    void PopClip() override
    {
        ++Pops;
        Add("PopClip");
    }

    // Joins the calls with "; " and no separator before the first; this is the form the expected
    // strings of the tests use.
    std::string Text() const
    {
        std::string text;
        for (const std::string& call : Calls)
            text += (text.empty() ? "" : "; ") + call;
        return text;
    }
    std::vector<std::string> Calls;
    int Pushes = 0, Pops = 0;

private:
    void Add(std::string call) { Calls.push_back(std::move(call)); }
    void Change(const std::string& what, const std::string& value)
    {
        // operator[] inserts an empty value for a name not in the defaults, so the first value set
        // under such a name is always recorded.
        std::string& held = FHeld[what];
        if (held != value)
            Add(what + " " + value);
        // Stored even when unchanged, so the next call compares against the latest value.
        held = value;
    }
    // The defaults are black, opaque, width 1, cap and join 0, miter 10, no dash, fill rule 1 and
    // no paints. Setting one of these before any change records nothing. Each canvas, including
    // the one inside a tile, has its own map starting from these values.
    std::map<std::string, std::string> FHeld{{"FillColor", "000000"}, {"StrokeColor", "000000"},
                                             {"FillAlpha", "1"},      {"StrokeAlpha", "1"},
                                             {"Width", "1"},          {"Cap", "0"},
                                             {"Join", "0"},           {"Miter", "10"},
                                             {"Dash", "[] 0"},        {"Rule", "1"},
                                             {"FillPaint", "none"},   {"StrokePaint", "none"}};
    // Lets a tile append to its owner's private call list through Add.
    friend class TRecordingTile;
};

// A paint of one colour everywhere.
class TSolidPaint : public TPDFPaint {
public:
    explicit TSolidPaint(uint32_t pixel) : FPixel(pixel) {}

protected:
    // Ignores the row and column and fills count pixels with the one colour.
    void PaintRow(int, int, int count, uint32_t* pixels) override { std::fill(pixels, pixels + count, FPixel); }

private:
    uint32_t FPixel;
};

class TRecordingTile : public TPDFTile {
public:
    // Holds a reference to the owner, so the owner must outlive the tile.
    explicit TRecordingTile(TRecordingCanvas& owner) : FOwner(owner) {}
    TPDFGenericCanvas& Canvas() override { return FCanvas; }
    std::shared_ptr<TPDFPaint> Repeat(const TPDFTiling& tiling) override
    {
        const TPDFMatrix& m = tiling.DeviceToTile;
        // Appends one entry to the owner: the tile's own calls in brackets, the two periods, the
        // six entries of the device-to-tile matrix, and the colour only for an uncoloured tiling.
        // What is drawn in the tile reaches the owner only here, so a tile that is never repeated
        // shows only as its NewTile entry.
        FOwner.Add("Repeat [" + FCanvas.Text() + "] every " + Number(tiling.PeriodX) + " " + Number(tiling.PeriodY) +
                   " from " + Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " +
                   Number(m.e) + " " + Number(m.f) + (tiling.Uncoloured ? " in " + Hex(tiling.Color) : ""));
        // Returns a solid paint in the tiling's colour, so a later PaintClip records that colour
        // rather than the tile's content.
        return std::make_shared<TSolidPaint>(ColorToPixel(tiling.Color));
    }

private:
    TRecordingCanvas& FOwner;
    TRecordingCanvas FCanvas;
};

inline std::unique_ptr<TPDFTile> TRecordingCanvas::NewTile(int width, int height)
{
    // The tile gets a fresh recording canvas, so state changes inside it are measured from the
    // content defaults again.
    Add("NewTile " + std::to_string(width) + "x" + std::to_string(height));
    return std::make_unique<TRecordingTile>(*this);
}

class RendererTest : public ::testing::Test {
protected:
    // Runs the streams at the identity matrix: user space is device space.
    std::string Run(const std::vector<std::string_view>& streams, const TPDFDictionary* resources = nullptr)
    {
        // A new canvas for each run, so one run's state changes do not hide another's.
        TRecordingCanvas canvas;
        TPDFRenderer renderer(FContext);
        // EXPECT rather than ASSERT, so the recorded text is still returned and compared when the
        // run fails.
        EXPECT_TRUE(renderer.RunContent(canvas, streams, resources)) << renderer.ErrorText();
        EXPECT_EQ(canvas.Pushes, canvas.Pops) << "the clip stack is left as it was found";
        return canvas.Text();
    }
    std::string Run(std::string_view content, const TPDFDictionary* resources = nullptr)
    {
        return Run(std::vector<std::string_view>{content}, resources);
    }
    TPDFDictionary* Dictionary(std::string_view text) { return PDFCast<TPDFDictionary>(FStore.ParseObject(text)); }
    TPDFStream* Stream(std::string_view data, std::string_view dictionary = "<< >>")
    {
        // The cast takes AddObject's result to be the stream just added, which the store then
        // owns.
        auto* stream = static_cast<TPDFStream*>(FStore.AddObject(std::make_unique<TPDFStream>(FStore)));
        stream->SetDictionary(Dictionary(dictionary));
        stream->SetData(data, false);
        return stream;
    }
    // Makes the object indirect under number; a reference to it resolves in the store.
    TPDFIndRef* Indirect(TPDFObject* object, int32_t number)
    {
        // Entries are keyed by number alone; reusing a number replaces the earlier object.
        object->SetIndirect(number, 0);
        FObjects[number] = object;
        // Reinstalled on every call and capturing this; numbers that were never registered resolve
        // to nullptr, and the generation is not checked.
        FStore.ReferenceLookup = [this](TPDFIndRef*, int32_t n, int32_t) -> TPDFObject* {
            auto found = FObjects.find(n);
            return found == FObjects.end() ? nullptr : found->second;
        };
        return FStore.NewIndRef(number, 0);
    }
    bool Warned(std::string_view part) const
    {
        // Looks through every warning the context has gathered in this test, including those from
        // earlier runs that share FContext.
        for (const TPDFWarning& warning : FContext.Warnings())
            if (warning.Message.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Declared before FStore, which is built from it; members are initialised in declaration
    // order.
    TPDFContext FContext;
    TPDFStructure FStore{FContext};
    std::map<int32_t, TPDFObject*> FObjects;
};

struct TCase {
    const char* Content;
    const char* Expected;
};

// On a mismatch, the content that produced it is printed with the failure.
inline void ExpectCalls(const std::vector<TCase>& cases, const std::function<std::string(std::string_view)>& run)
{
    for (const TCase& c : cases)
        EXPECT_EQ(run(c.Content), c.Expected) << c.Content;
}

// Samples (rows of width x components bytes) as a JPEG file of 1, 3
// (YCbCr) or 4 (CMYK) components, baseline unless progressive.
inline std::string EncodeTestJPEG(int width, int height, int components, const std::string& samples, int quality = 95,
                                  int restartInterval = 0, bool progressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // libjpeg's standard error manager ends the process on a fatal error instead of returning.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // Any count other than 1 or 3 is treated as CMYK; RGB input is stored as YCbCr under the
    // defaults.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Must come after in_color_space, which jpeg_set_defaults reads to choose the stored colour
    // space.
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, quality, TRUE);
    // Zero means no restart markers.
    info.restart_interval = JDIMENSION(restartInterval);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        // Row y starts at y * width * components; samples must hold height such rows, and this is
        // not checked.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) +
                       std::size_t(y) * std::size_t(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer with malloc, and size is final only after
    // jpeg_finish_compress; hence std::free.
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// Samples (rows of width x components bytes) as a lossless JP2 file of the
// given resolution levels from OpenJPEG's encoder; opacity marks the last
// component as an opacity channel.
inline std::string EncodeTestJPX(int width, int height, int components, const std::string& samples,
                                 OPJ_COLOR_SPACE space, bool opacity = false, int levels = 4)
{
    std::vector<opj_image_cmptparm_t> parms(static_cast<std::size_t>(components));
    for (opj_image_cmptparm_t& c : parms) {
        // Zeroing leaves each component unsigned and at offset 0; dx and dy of 1 keep every
        // component at full resolution.
        c = {};
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(width);
        c.h = OPJ_UINT32(height);
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(components), parms.data(), space);
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < components; ++c)
            image->comps[c].data[i] = uint8_t(samples[std::size_t(i * components + c)]);
    if (opacity)
        image->comps[components - 1].alpha = 1;
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = levels;
    parameters.tcp_numlayers = 1;
    // One layer at rate 0 with distortion allocation makes the only layer lossless.
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    // The JP2 writer goes back to fill in box lengths.
    struct TWritten {
        std::string Bytes;
        std::size_t Pos = 0;
        // Never shrinks, so a seek back followed by a write overwrites bytes in place; a skip past
        // the end pads with zero bytes.
        void Grow() { Bytes.resize(std::max(Bytes.size(), Pos)); }
    } written;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    // OPJ_FALSE creates an output stream.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &written, nullptr);
    opj_stream_set_write_function(stream, [](void* buffer, OPJ_SIZE_T size, void* user) -> OPJ_SIZE_T {
        auto* out = static_cast<TWritten*>(user);
        // Advances first, grows to cover the new position, then copies into the size bytes that
        // end there.
        out->Pos += size;
        out->Grow();
        std::memcpy(out->Bytes.data() + out->Pos - size, buffer, size);
        return size;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T size, void* user) -> OPJ_OFF_T {
        auto* out = static_cast<TWritten*>(user);
        out->Pos = std::size_t(OPJ_OFF_T(out->Pos) + size);
        out->Grow();
        return size;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T at, void* user) -> OPJ_BOOL {
        auto* out = static_cast<TWritten*>(user);
        out->Pos = std::size_t(at);
        out->Grow();
        return OPJ_TRUE;
    });
    // && stops at the first step that fails; the stream, codec and image are freed in either case.
    const bool encoded = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                         opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(encoded);
    // A failed encode fails the test and returns an empty string.
    return encoded ? written.Bytes : std::string();
}

// Largest difference of one channel between two pictures; 256 when their
// sizes differ.
inline int LargestChannelDifference(const QImage& ours, const QImage& theirs)
{
    if (ours.size() != theirs.size())
        return 256;
    // Converting to RGB32 leaves alpha out of the comparison.
    const QImage a = ours.convertToFormat(QImage::Format_RGB32), b = theirs.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace pw::pdf::test
