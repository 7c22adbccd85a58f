// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DstEncoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace Corvelane::Testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes raw DSD as DST frames and wraps frames or raw DSD in a DSDIFF file. A coded frame is
// made in two passes: seeded random filters predict every bit and the misses are counted into
// probability tables, then the header and one arithmetic code for all channels are written from
// those same predictions. The header has no field names or offsets, so the order and width of each
// put must match what a decoder reads. Longer streams are cut into frames, each encoded on its
// own, before the file functions add the chunks.
constexpr int PredictionOrder[3] = {1, 2, 3};
// Rows are chosen by method, and a row's weights apply to the values before the current one,
// nearest first, in eighths and with the sign reversed. Row {-16, 8} extends a straight line:
// after 8 and then 10 the sum is -96, which predicts 12.
constexpr int FilterPrediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}};
constexpr int TablePrediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}};

// Keeps one bit per vector element, so a length in bits is just bits.size() and another bit
// sequence can be appended at any position, not only on a byte boundary.
class BitWriter {
public:
    // Writes the low `count` bits, highest first, and drops anything above them; a count of 0
    // writes nothing.
    void put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(std::uint8_t(value >> i & 1));
    }
    Bytes bytes() const
    {
        // The last byte is filled up with zero bits: 1, 0, 1 gives 0xA0.
        Bytes out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            out[i / 8] |= std::uint8_t(bits[i] << (7 - i % 8));
        return out;
    }
    std::vector<std::uint8_t> bits;
};

// The width that holds every number from 0 to x: 0 needs 0 bits, 1 needs 1, 7 needs 3 and 8 needs
// 4. The 64-bit shift lets the loop end for the largest 32-bit x too.
int bitsFor(std::uint32_t x)
{
    int n = 0;
    while ((std::uint64_t(1) << n) <= x)
        ++n;
    return n;
}

// The magnitude above the low m bits goes out as a run of zeros closed by a 1, then come the low
// bits and a sign, which zero does not have. With m = 1, -5 becomes 001, 1, 1.
void putRice(BitWriter& w, int value, int m)
{
    const unsigned magnitude = unsigned(std::abs(value));
    for (unsigned q = magnitude >> m; q > 0; --q)
        w.put(0, 1);
    w.put(1, 1);
    w.put(magnitude & ((1u << m) - 1), m);
    if (magnitude != 0)
        w.put(value < 0 ? 1 : 0, 1);
}

// Adds prediction / 8 rounded to the nearest whole number, halves upwards. Integer division cuts
// towards zero, so each sign needs its own constant: a prediction of 4 adds 1, -4 adds 0 and -5
// subtracts 1.
int residualOf(int value, int prediction)
{
    return prediction >= 0 ? value + (prediction + 4) / 8 : value - (-prediction + 3) / 8;
}

// Writes values predicted by `table`, picking the Rice parameter that codes them shortest.
void putCoded(BitWriter& w, const std::vector<int>& values, int method, const int (&table)[3][3], int plainBits,
              int offset, bool isSigned)
{
    const int first = PredictionOrder[method];
    w.put(std::uint32_t(method), 2);
    // The first values have no predecessors to be predicted from, so they are written in full.
    // Signed ones are cut to two's complement (-3 in 9 bits is 509); the others are shifted by the
    // offset, so that probabilities 1 to 128 fit in 7 bits.
    for (int i = 0; i < first; ++i)
        w.put(std::uint32_t(isSigned ? values[std::size_t(i)] & ((1 << plainBits) - 1) : values[std::size_t(i)] - offset),
              plainBits);
    std::vector<int> residuals;
    for (std::size_t i = std::size_t(first); i < values.size(); ++i) {
        int x = 0;
        for (int j = 0; j < first; ++j)
            x += table[method][j] * values[i - std::size_t(j) - 1];
        residuals.push_back(residualOf(values[i], x));
    }
    int bestM = 0;
    std::size_t best = SIZE_MAX;
    // Each parameter that fits the 3-bit field is tried by really writing the residuals. On a tie
    // the smallest one stays.
    for (int m = 0; m < 8; ++m) {
        BitWriter trial;
        for (int r : residuals)
            putRice(trial, r, m);
        if (trial.bits.size() < best)
            best = trial.bits.size(), bestM = m;
    }
    w.put(std::uint32_t(bestM), 3);
    for (int r : residuals)
        putRice(w, r, bestM);
}

// The binary arithmetic coder the decoder undoes: a 12-bit range and low end, carries
// travelling back into the bits already written; the code opens with a 0 guard bit.
class ArithmeticCoder {
public:
    ArithmeticCoder() { m_bits.push_back(0); }
    // p is the chance, out of 256, that the residual is 0. From 1 to 128 it leaves both outcomes a
    // part of the range, since the range is at least 2048 here and ap at most 15 * 128 = 1920.
    void encode(int residual, std::uint32_t p)
    {
        // The range is rounded to units of 256 with an OR, not an addition: 2176 gives 9 units,
        // and so does 2432. A decoder must split the range in exactly the same way or it loses
        // step.
        const std::uint32_t ap = ((m_range >> 8) | ((m_range >> 7) & 1)) * p;
        const std::uint32_t h = m_range - ap;
        if (residual) {
            m_range = h;
        } else {
            m_low += h;
            m_range = ap;
            if (m_low >= 4096) {
                m_low -= 4096;
                // The overflow is worth one unit in the last bit written, so it is added there:
                // trailing ones become zeros and the 0 before them becomes 1, as 011 turns into
                // 100. The guard bit gives this walk a 0 to stop at.
                std::size_t j = m_bits.size() - 1;
                while (m_bits[j] == 1)
                    m_bits[j--] = 0;
                m_bits[j] = 1;
            }
        }
        // Brings the range back to 2048 or more. Each doubling moves the top bit of the low end
        // into the output.
        while (m_range < 2048) {
            m_range <<= 1;
            m_bits.push_back(std::uint8_t(m_low >> 11 & 1));
            m_low = (m_low << 1) & 4095;
        }
    }
    std::vector<std::uint8_t> finish()
    {
        // All 12 bits of the low end are written, which places the finished code inside the last
        // interval.
        for (int i = 11; i >= 0; --i)
            m_bits.push_back(std::uint8_t(m_low >> i & 1));
        // A 1 here means that a carry ran through the whole code into the guard bit.
        if (m_bits[0] != 0)
            throw std::logic_error("arithmetic code overflow");
        return m_bits;
    }

private:
    std::uint32_t m_range = 4095;
    std::uint32_t m_low = 0;
    std::vector<std::uint8_t> m_bits;
};

// The arrays set the limits: six channels, with two segments in each. Filters are numbered in the
// order in which the channels first use them, which the mapping's field widths depend on.
struct Layout {
    int segments[6] = {};      // filter segments per channel
    int firstFilter[6] = {};   // filter of each channel's first segment
    int filterCount = 0;
    int tableOf[6][2] = {};    // probability table of each channel's filter segment
    int tableCount = 0;
};

void putSegmentation(BitWriter& w, const Layout& layout, int channels, bool sameForAll, int resolution,
                     int firstLength, int frameBytes, int minBits)
{
    // The field widths below follow from this limit. For multiple 64 a channel has 4704 bytes, so
    // with minBits 1024 the limit is 4576: the resolution takes 13 bits and, at resolution 8, a
    // length takes 10.
    const int maxSegmentBytes = frameBytes - minBits / 8;
    w.put(sameForAll ? 1 : 0, 1);
    bool haveResolution = false;
    auto explicitSegment = [&] {
        // The resolution is written once, before the first length, and holds for the later
        // channels as well.
        if (!haveResolution) {
            w.put(std::uint32_t(resolution), bitsFor(std::uint32_t(maxSegmentBytes)));
            haveResolution = true;
        }
        w.put(std::uint32_t(firstLength), bitsFor(std::uint32_t(maxSegmentBytes / resolution)));
    };
    // A 0 announces a segment with a length and a 1 the last segment, which runs to the end of the
    // frame and needs none. A channel with one segment is therefore a single 1.
    for (int c = 0; c < (sameForAll ? 1 : channels); ++c) {
        if (layout.segments[c] == 2) {
            w.put(0, 1);
            explicitSegment();
        }
        w.put(1, 1);
    }
}

// Writes which filter or table each segment uses. The very first is number 0 and is left out. Any
// other is either one already seen or the next new one, so its width comes from the count so far:
// filters 0 and 1 on the first channel and 2 on the second are written as 1 in one bit and 2 in
// two bits.
void putMapping(BitWriter& w, const Layout& layout, int channels, bool sameForAll, bool tables)
{
    w.put(sameForAll ? 1 : 0, 1);
    int count = 1;
    for (int c = 0; c < (sameForAll ? 1 : channels); ++c)
        for (int k = 0; k < layout.segments[c]; ++k) {
            if (c == 0 && k == 0)
                continue;
            const int number = tables ? layout.tableOf[c][k] : layout.firstFilter[c] + k;
            w.put(std::uint32_t(number), bitsFor(std::uint32_t(count)));
            count = std::max(count, number + 1);
        }
}

}  // namespace

Bytes encodeDstFrame(const Bytes& dsd, int channels, int multiple, const DstEncoderOptions& o)
{
    // 588 bits are one seventy-fifth of a second at 44,100 per second, and `multiple` scales that
    // to the DSD rate. It must be even for the frame to be a whole number of bytes.
    const int frameBytes = multiple * 588 / 8;
    const std::size_t bitsPerChannel = std::size_t(frameBytes) * 8;
    if (dsd.size() != std::size_t(frameBytes) * std::size_t(channels))
        throw std::invalid_argument("frame size");
    BitWriter w;
    // The first bit of a frame tells the two kinds apart: a plain frame is a zero byte followed by
    // the DSD as it came, a coded one starts with a 1.
    if (o.plain) {
        w.put(0, 8);
        Bytes out = w.bytes();
        out.insert(out.end(), dsd.begin(), dsd.end());
        return out;
    }

    // Segments and the filter and table of each.
    Layout layout;
    // Unless all channels share one layout, odd channels get a single segment, so the channels
    // differ. Stereo with two filter segments gives filters 0 and 1 to the first channel and 2 to
    // the second, three in all.
    for (int c = 0; c < channels; ++c) {
        layout.segments[c] = o.sameForAllChannels || c % 2 == 0 ? o.filterSegments : 1;
        layout.firstFilter[c] = o.sameForAllChannels ? 0 : layout.filterCount;
        layout.filterCount = o.sameForAllChannels ? o.filterSegments : layout.filterCount + layout.segments[c];
    }
    if (o.sharedSegmentation) {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < layout.segments[c]; ++k)
                layout.tableOf[c][k] = layout.firstFilter[c] + k;
        layout.tableCount = layout.filterCount;
    } else {
        // One probability-table segment per channel, each channel its own table.
        for (int c = 0; c < channels; ++c)
            layout.tableOf[c][0] = c;
        layout.tableCount = channels;
    }
    const int resolution = 8;
    const int firstLength = frameBytes / 2 / resolution;
    // Counted in bits, unlike the length in the header, which is in units of `resolution` bytes.
    // For multiple 64 the length is 294 and the split falls at bit 18816, halfway through the
    // channel.
    const std::size_t split = std::size_t(resolution) * std::size_t(firstLength) * 8;
    auto filterAt = [&](int c, std::size_t n) {
        return layout.firstFilter[c] + (layout.segments[c] == 2 && n >= split ? 1 : 0);
    };
    auto tableAt = [&](int c, std::size_t n) {
        return o.sharedSegmentation ? filterAt(c, n) : layout.tableOf[c][0];
    };

    std::mt19937 random(o.seed);
    std::vector<std::vector<int>> coefficients(std::size_t(layout.filterCount));
    for (std::size_t f = 0; f < coefficients.size(); ++f)
        coefficients[f].resize(std::size_t(o.secondOrder && f % 2 ? o.secondOrder : o.order));
    for (auto& filter : coefficients)
        for (std::size_t i = 0; i < filter.size(); ++i) {
            // The span halves every four coefficients, from 160 down to 10 at the sixteenth and
            // beyond. All values so fit the 9-bit field, and even 128 coefficients add up to no
            // more than 2320, well within the 16-bit prediction.
            const int span = std::max(8, 160 >> std::min<std::size_t>(i / 4, 4));
            filter[i] = int(random() % unsigned(2 * span + 1)) - span;
        }

    // Predictions, then the residual statistics that give the probability tables.
    std::vector<std::int16_t> prediction(bitsPerChannel * std::size_t(channels));
    std::vector<std::uint8_t> residual(prediction.size());
    for (int c = 0; c < channels; ++c) {
        // The most recent bit is at index 0. Each channel starts from the same alternating
        // pattern, 0 first, which a decoder must also assume before the first bit.
        std::array<int, 128> history;
        for (int i = 0; i < 128; ++i)
            history[std::size_t(i)] = (0xAA >> (i % 8)) & 1;
        for (std::size_t n = 0; n < bitsPerChannel; ++n) {
            const auto& filter = coefficients[std::size_t(filterAt(c, n))];
            int x = 0;
            for (std::size_t i = 0; i < filter.size(); ++i)
                x += history[i] ? filter[i] : -filter[i];
            const std::int16_t x16 = std::int16_t(x);
            const int bit = dsd[(n / 8) * std::size_t(channels) + std::size_t(c)] >> (7 - n % 8) & 1;
            prediction[std::size_t(c) * bitsPerChannel + n] = x16;
            // A prediction of 0 or more stands for a 1 bit, so the residual is 1 when the
            // prediction was right and 0 when it missed.
            residual[std::size_t(c) * bitsPerChannel + n] = std::uint8_t(bit ^ (x16 < 0 ? 1 : 0));
            std::move_backward(history.begin(), history.end() - 1, history.end());
            history[0] = bit;
        }
    }
    const int length = std::clamp(o.tableLength, 1, 64);
    std::vector<std::vector<int>> tables(std::size_t(layout.tableCount), std::vector<int>(std::size_t(length), 128));
    {
        std::vector<std::array<double, 64>> zeros(tables.size()), totals(tables.size());
        for (int c = 0; c < channels; ++c)
            for (std::size_t n = 0; n < bitsPerChannel; ++n) {
                const std::size_t at = std::size_t(c) * bitsPerChannel + n;
                const std::size_t t = std::size_t(tableAt(c, n));
                // A larger prediction is a surer one, so its size picks the table entry, in steps
                // of 8. A size of 100 gives entry 12, or the last entry when the table is shorter.
                const std::size_t index = std::size_t(std::min(std::abs(int(prediction[at])) >> 3, length - 1));
                totals[t][index] += 1;
                zeros[t][index] += residual[at] == 0;
            }
        // A table of one entry keeps the 128 it was filled with. Otherwise an entry is the share
        // of misses out of 256, with one miss and one hit added so that an unused entry gives 128:
        // 9 misses in 98 bits give 25.
        if (length > 1)
            for (std::size_t t = 0; t < tables.size(); ++t)
                for (int i = 0; i < length; ++i)
                    tables[t][std::size_t(i)] =
                        std::clamp(int(256 * (zeros[t][std::size_t(i)] + 1) / (totals[t][std::size_t(i)] + 2)), 1, 128);
    }

    // The header.
    w.put(1, 1);
    w.put(o.sharedSegmentation ? 1 : 0, 1);
    putSegmentation(w, layout, channels, o.sameForAllChannels, resolution, firstLength, frameBytes, 1024);
    // The tables have one segment per channel here, so their segmentation is written once for all
    // and contains no length.
    if (!o.sharedSegmentation) {
        Layout tableLayout;
        for (int c = 0; c < channels; ++c)
            tableLayout.segments[c] = 1;
        putSegmentation(w, tableLayout, channels, true, resolution, 0, frameBytes, 32);
    }
    w.put(o.sharedSegmentation ? 1 : 0, 1);
    putMapping(w, layout, channels, o.sameForAllChannels, false);
    if (!o.sharedSegmentation) {
        Layout tableLayout;
        for (int c = 0; c < channels; ++c) {
            tableLayout.segments[c] = 1;
            tableLayout.tableOf[c][0] = c;
        }
        putMapping(w, tableLayout, channels, channels == 1, true);
    }
    for (int c = 0; c < channels; ++c)
        w.put(o.halfProbability ? 1 : 0, 1);
    for (const auto& filter : coefficients) {
        const int order = int(filter.size());
        w.put(std::uint32_t(order - 1), 7);
        // A filter no longer than the number of values the method predicts from has nothing left
        // to predict, so it is written plainly even when coding is asked for.
        const bool coded = o.codedFilters && PredictionOrder[o.filterMethod] < order;
        w.put(coded ? 1 : 0, 1);
        if (coded)
            putCoded(w, filter, o.filterMethod, FilterPrediction, 9, 0, true);
        else
            for (int c : filter)
                w.put(std::uint32_t(c) & 0x1FF, 9);
    }
    for (const auto& table : tables) {
        w.put(std::uint32_t(length - 1), 6);
        // Only the length is written for a one-entry table; its fixed 128 has no field.
        if (length == 1)
            continue;
        const bool coded = o.codedTables && PredictionOrder[o.tableMethod] < length;
        w.put(coded ? 1 : 0, 1);
        if (coded)
            putCoded(w, table, o.tableMethod, TablePrediction, 7, 1, false);
        else
            for (int p : table)
                w.put(std::uint32_t(p - 1), 7);
    }

    // The arithmetic code: the opening symbol, then every bit position, channel by channel.
    ArithmeticCoder coder;
    {
        // The opening symbol takes its probability from the first coefficient: its low 7 bits in
        // reverse order, plus 1, which stays within 1 to 128. A coefficient of 3 is 0000011,
        // reversed 96, so p is 97.
        const unsigned low = unsigned(coefficients[0][0]) & 0x7F;
        unsigned reversed = 0;
        for (int i = 0; i < 7; ++i)
            if (low >> i & 1)
                reversed |= 1u << (6 - i);
        coder.encode(1, reversed + 1);
    }
    for (std::size_t n = 0; n < bitsPerChannel; ++n)
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = std::size_t(c) * bitsPerChannel + n;
            const int filter = filterAt(c, n);
            std::uint32_t p;
            // The half-probability start lasts the order of the channel's first filter.
            if (o.halfProbability && n < coefficients[std::size_t(filterAt(c, 0))].size()) {
                p = 128;
            } else {
                // The entry must be picked just as it was when the misses were counted, or the
                // table would describe other bits.
                const auto& table = tables[std::size_t(tableAt(c, n))];
                p = std::uint32_t(table[std::size_t(std::min(std::abs(int(prediction[at])) >> 3, length - 1))]);
            }
            (void)filter;
            coder.encode(residual[at], p);
        }
    const auto code = coder.finish();
    // The code follows the header's last bit directly, with no filling up to a byte in between.
    w.bits.insert(w.bits.end(), code.begin(), code.end());
    return w.bytes();
}

std::vector<Bytes> encodeDstFrames(const Bytes& raw, int channels, int multiple, const DstEncoderOptions& options)
{
    const std::size_t frameSize = std::size_t(multiple) * 588 / 8 * std::size_t(channels);
    std::vector<Bytes> frames;
    // A last partial frame is dropped: 25,000 bytes of stereo at multiple 64 make two frames of
    // 9408 and leave 6184 unused.
    for (std::size_t at = 0; at + frameSize <= raw.size(); at += frameSize) {
        DstEncoderOptions o = options;
        // A seed of its own gives each frame different filters, while the same options still
        // produce the same stream.
        o.seed = options.seed + unsigned(frames.size());
        frames.push_back(encodeDstFrame(Bytes(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + frameSize)),
                                        channels, multiple, o));
    }
    return frames;
}

namespace {

void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

Bytes be(std::uint64_t v, int n)
{
    Bytes b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}

Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// The size field leaves out the 12 bytes of id and size and also the zero that pads odd content: 5
// bytes of content make an 18-byte chunk with size 5.
Bytes chunk(const char* id, const Bytes& content)
{
    Bytes b = text(id);
    append(b, be(content.size(), 8));
    append(b, content);
    if (content.size() & 1)
        b.push_back(0);
    return b;
}

// Built from the inside out, because each chunk's size comes before its content. The sound goes
// last, which lets the index code find it by counting back from the end of the file.
Bytes form(int channels, std::uint32_t rate, bool dst, const Bytes& sound)
{
    static const char* ids[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};
    Bytes channelList = be(std::uint64_t(channels), 2);
    for (int c = 0; c < channels; ++c)
        append(channelList, text(c < 6 ? ids[c] : "XXXX"));
    Bytes compression = dst ? text("DST ") : text("DSD ");
    const char* name = dst ? "DST Encoded" : "not compressed";
    compression.push_back(std::uint8_t(std::strlen(name)));
    append(compression, text(name));
    Bytes properties = text("SND ");
    append(properties, chunk("FS  ", be(rate, 4)));
    append(properties, chunk("CHNL", channelList));
    append(properties, chunk("CMPR", compression));
    Bytes body = text("DSD ");
    append(body, chunk("FVER", be(0x01050000, 4)));
    append(body, chunk("PROP", properties));
    append(body, sound);
    return chunk("FRM8", body);
}

}  // namespace

Bytes dstDsdiffFile(const std::vector<Bytes>& frames, int channels, std::uint32_t rate, bool withIndex)
{
    Bytes sound = text("FRTE");
    append(sound, be(6, 8));
    append(sound, be(frames.size(), 4));
    append(sound, be(75, 2));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> index;
    for (const auto& frame : frames) {
        // Taken before the append, so the offset is that of the frame's chunk header, while the
        // size is that of the frame alone.
        index.emplace_back(sound.size(), frame.size());
        append(sound, chunk("DSTF", frame));
    }
    Bytes file = form(channels, rate, true, chunk("DST ", sound));
    if (!withIndex)
        return file;
    // The index counts file offsets: the "DST " content starts 12 bytes after its chunk.
    const std::uint64_t soundStart = file.size() - sound.size() - (sound.size() & 1);
    Bytes entries;
    for (auto [offset, size] : index) {
        append(entries, be(soundStart + offset, 8));
        append(entries, be(size, 4));
    }
    // Removes the outer id, size and form type, 16 bytes in all, so that they can be written again
    // with the larger size. They keep their length and the index goes after the sound, so the
    // offsets already worked out still hold.
    Bytes body(file.begin() + 16, file.end());
    append(body, chunk("DSTI", entries));
    Bytes out = text("FRM8");
    // The 4 added bytes are the form type, which counts as content of the outer chunk.
    append(out, be(body.size() + 4, 8));
    append(out, text("DSD "));
    append(out, body);
    return out;
}

Bytes plainDsdiffFile(const Bytes& raw, int channels, std::uint32_t rate)
{
    // The raw bytes need no reordering, as they are already interleaved by channel with the oldest
    // bit highest.
    return form(channels, rate, false, chunk("DSD ", raw));
}

}  // namespace Corvelane::Testing
