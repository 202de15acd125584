#include "screen_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "calculator.h"
#include "optimise.h"
#include "program.h"

namespace tavorin {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The window of cells one blurred value depends on, and the state of a line's
// dynamic programming: the choices of the last kMemory cells.
constexpr int kWindow = 2 * kBlurReach + 1;
constexpr int kMemory = kWindow - 1;
constexpr int kPatterns = 1 << kWindow;
constexpr int kChoiceStates = 1 << kMemory;

// Where the run of one colour along the line that ends at the last cell
// stands: none (the cell is blank), one cell or longer, and whether it has
// to be paid for (it holds a cell that nothing across the line draws).
enum Run : int { kNoRun, kOneFree, kOnePaid, kLongFree, kLongPaid, kRunStates };
constexpr int kStates = kChoiceStates * kRunStates;

constexpr int kMaxLine = kScreenColumns;

// The texture term. The blur of one cell in both directions mixes a run of
// alternating lines (blue and orange rows for brown, say) into the tone they
// stand for as well as it mixes a dither, so at small sizes the cheapest
// screens become engravings of long lines, which the eye does not mix. Blurs
// of one direction alone tell them apart: a dither mixes along a row and
// along a column; lines of one colour do not mix along themselves. The
// search adds their errors to the perceptual one, weighted by up to
// kTexture (chosen by looking at the benchmark's sheets: at 4,000 and 8,000
// bytes in Colour it turns most stripes into areas). Where a size allows
// dithering, the term only costs error, so its weight fades from kTexture
// at three quarters of a byte a cell to nothing at 1.2 bytes: even a tenth
// of it leaves a page of text at 1.25 bytes a cell with two fifths more
// error, while the photos look much the same there either way. Monochrome
// goes without: its one ink on blank makes grey of lines as well as of
// dots, and the benchmark's photos at 4,000 and 8,000 bytes look as good
// without the term at half the error or less.
constexpr double kTexture = 1.0;
constexpr double kTextureFullBytes = 0.75, kTextureNoBytes = 1.2;

std::size_t numberBytes(int n) {
    TokenLine line;
    line.add(n);
    return storedSize(line);
}

std::size_t statementBytes(const Statement& s, bool setup) {
    return storedSize(statementLine(s, setup)) + kLineEndBytes;
}

// A row or a column of the screen, as positions 0..length-1 along it.
struct Line {
    bool row;   // a row y = index, else a column x = index
    int index;  // 1-based
    int length() const { return row ? kScreenColumns : kScreenRows; }
    int x(int t) const { return row ? t + 1 : index; }
    int y(int t) const { return row ? index : t + 1; }
    // The point at position t, `across` (1-based) in the other direction.
    int px(int t, int across) const { return row ? t + 1 : across; }
    int py(int t, int across) const { return row ? across : t + 1; }
    int acrossCount() const { return row ? kScreenRows : kScreenColumns; }
    Statement run(ColourCode c, int from, int to) const {
        return row ? Statement{c, from + 1, index, to + 1, index} : Statement{c, index, from + 1, index, to + 1};
    }
};

// What statements cost along a line, in bytes: a run from t1 to t2 > t1 is
// start(t1) + end(t2); a run of one cell is single(t).
struct RunBytes {
    std::array<std::array<double, 4>, kMaxLine> start{}, single{};
    std::array<double, kMaxLine> end{};

    RunBytes(const Line& line, bool setup) {
        const std::size_t comma = kCharacterBytes;
        const std::size_t fline = tokenInfo(Token::FLine).bytes;
        auto prefix = [](ColourCode c) -> std::size_t {
            return c == kGreen ? tokenInfo(Token::Green).bytes : c == kOrange ? tokenInfo(Token::Orange).bytes : 0;
        };
        auto flip = [&](int y) { return setup ? kScreenRows + 1 - y : y; };
        for (int t = 0; t < line.length(); ++t) {
            // "F-Line x1,y1,x2,y2": the first two numbers start it, the last two end it.
            const std::size_t first = numberBytes(line.x(t)) + comma + numberBytes(flip(line.y(t))) + comma;
            const std::size_t last = numberBytes(line.x(t)) + comma + numberBytes(flip(line.y(t))) + kLineEndBytes;
            end[t] = static_cast<double>(last);
            for (ColourCode c = kBlue; c <= kOrange; ++c) {
                start[t][c] = static_cast<double>(prefix(c) + fline + first);
                single[t][c] = static_cast<double>(statementBytes(line.run(c, t, t), setup));
            }
        }
    }

    double runOf(ColourCode c, int from, int to) const {
        return from == to ? single[from][c] : start[from][c] + end[to];
    }
};

// The bytes of the maximal runs of codes[0..n-1] (blank costs nothing).
double runsBytes(const ColourCode* codes, int n, int offset, const RunBytes& bytes) {
    double sum = 0;
    for (int t = 0; t < n;) {
        int last = t;
        while (last + 1 < n && codes[last + 1] == codes[t]) ++last;
        if (codes[t] != kBlank) sum += bytes.runOf(codes[t], offset + t, offset + last);
        t = last + 1;
    }
    return sum;
}

// What every descent of one search shares: the bytes of runs along each
// line, the blur's weights from each cell to each point, and the weights of
// the texture term's blurs of one direction.
class Tables {
public:
    Tables(const ErrorModel& model, bool setup) {
        for (int y = 1; y <= kScreenRows; ++y) rowBytes_.emplace_back(Line{true, y}, setup);
        for (int x = 1; x <= kScreenColumns; ++x) columnBytes_.emplace_back(Line{false, x}, setup);
        spread_.assign(kMapCells * kWindow * kWindow, 0);
        for (int py = 1; py <= kScreenRows; ++py)
            for (int px = 1; px <= kScreenColumns; ++px)
                for (int dy = -kBlurReach; dy <= kBlurReach; ++dy)
                    for (int dx = -kBlurReach; dx <= kBlurReach; ++dx)
                        spread_[mapIndex(px, py) * kWindow * kWindow + (dy + kBlurReach) * kWindow + dx + kBlurReach] =
                            model.spread(px, py, px + dx, py + dy);
        // The blur's weight factors: spread(p, c) is k[along] * k[across]
        // * pointNorm(p), and the sum of its squares over the points a cell
        // reaches.
        const BlurKernel& k = blurKernel();
        pointNorm_.assign(kMapCells, 0);
        cellSquares_.assign(kMapCells, 0);
        for (int py = 1; py <= kScreenRows; ++py)
            for (int px = 1; px <= kScreenColumns; ++px) {
                pointNorm_[mapIndex(px, py)] = spread(px, py, px, py) / (k[kBlurReach] * k[kBlurReach]);
                double squares = 0;
                for (int y = std::max(1, py - kBlurReach); y <= std::min(kScreenRows, py + kBlurReach); ++y)
                    for (int x = std::max(1, px - kBlurReach); x <= std::min(kScreenColumns, px + kBlurReach); ++x) {
                        const double w = model.spread(x, y, px, py);
                        squares += w * w;
                    }
                cellSquares_[mapIndex(px, py)] = squares;
            }
        // The blurs of one direction, renormalised at the edges as the
        // model's blur is.
        for (const bool row : {true, false}) {
            const int count = row ? kScreenColumns : kScreenRows;
            for (int at = 1; at <= count; ++at) {
                float sum = 0;
                for (int d = -kBlurReach; d <= kBlurReach; ++d)
                    if (at + d >= 1 && at + d <= count) sum += k[d + kBlurReach];
                for (int d = -kBlurReach; d <= kBlurReach; ++d) lineWeights_[row][at][d + kBlurReach] = k[d + kBlurReach] / sum;
            }
        }
    }

    const RunBytes& rowBytes(int y) const { return rowBytes_[y - 1]; }
    const RunBytes& along(const Line& line) const {
        return line.row ? rowBytes_[line.index - 1] : columnBytes_[line.index - 1];
    }
    // spread(px, py, cx, cy) for every point and every cell within the reach.
    float spread(int px, int py, int cx, int cy) const {
        return spread_[mapIndex(px, py) * kWindow * kWindow + (cy - py + kBlurReach) * kWindow + (cx - px + kBlurReach)];
    }
    // The weight with which the cell at `from` enters the blur of one
    // direction at `at` (positions along a row, or along a column).
    float lineWeight(bool row, int at, int from) const { return lineWeights_[row][at][from - at + kBlurReach]; }
    float pointNorm(int px, int py) const { return pointNorm_[mapIndex(px, py)]; }
    double cellSquares(int x, int y) const { return cellSquares_[mapIndex(x, y)]; }

private:
    std::vector<RunBytes> rowBytes_, columnBytes_;
    std::vector<float> spread_, pointNorm_;
    std::vector<double> cellSquares_;
    std::array<std::array<std::array<float, kWindow>, kMaxLine + 1>, 2> lineWeights_{};
};

// The cells a descent changed, in order, and where each line's changes end.
struct ChangeLog {
    struct Cell {
        int x, y;
        ColourCode code;
    };
    std::vector<Cell> cells;
    std::vector<std::size_t> lineEnds;
};

class Descent {
public:
    // In Colour, each cell is offered the `rank`-th best of its other
    // colours (0: the best one on its own).
    Descent(const ErrorModel& model, const Tables& tables, const LightMap& target, const CellArea& cells,
            const ProgramSettings& settings, double lambda, double texture, int rank, ScreenGrid& grid)
        : model_(model), tables_(tables), cells_(cells), settings_(settings), lambda_(lambda), textureWeight_(texture),
          textured_(texture != 0), rank_(rank), grid_(grid), channels_(model.channels()),
          colours_(model.mode() == DisplayMode::Colour ? 4 : 2),
          difference_(model.blurredDifference(target, model.screenMap(grid))) {
        // Without the texture term (in Monochrome, and at larger sizes) its
        // blurs are neither kept nor read.
        if (!textured_) return;
        const LightMap screen = model.screenMap(grid);
        LightMap raw(kMapCells);
        for (std::size_t i = 0; i < kMapCells; ++i)
            for (int c = 0; c < channels_; ++c) raw[i][c] = target[i][c] - screen[i][c];
        for (const bool row : {true, false}) {
            LightMap& out = texture_[row ? 0 : 1];
            out.assign(kMapCells, LightValue{0, 0, 0});
            for (int y = 1; y <= kScreenRows; ++y)
                for (int x = 1; x <= kScreenColumns; ++x)
                    for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                        const int cx = row ? x + d : x, cy = row ? y : y + d;
                        if (cx < 1 || cx > kScreenColumns || cy < 1 || cy > kScreenRows) continue;
                        const float w = lineWeight(row, row ? x : y, row ? cx : cy);
                        for (int c = 0; c < channels_; ++c) out[mapIndex(x, y)][c] += w * raw[mapIndex(cx, cy)][c];
                    }
        }
    }

    void run(int rounds) {
        for (int r = 0; r < rounds; ++r) {
            pass(true);
            pass(false);
        }
    }

    // One round that keeps the cells each line changes, line by line, in
    // `log`.
    void runLogged(ChangeLog& log) {
        log_ = &log;
        run(1);
        log_ = nullptr;
    }

    double sumOfSquares() const { return model_.sumOfSquares(difference_); }

private:
    bool inCells(int x, int y) const { return x >= cells_.x1 && x <= cells_.x2 && y >= cells_.y1 && y <= cells_.y2; }

    const RunBytes& bytesAlong(const Line& line) const { return tables_.along(line); }

    void pass(bool rows) {
        // With the optimiser, the cells that statements across the lines of
        // this pass draw, as the cover of the screen at its start has them.
        drawnAcross_.assign(static_cast<std::size_t>(kGridColumns) * kGridRows, false);
        if (settings_.optimise) {
            const ProgramForm form{settings_.format == ProgramFormat::Cat ? Spelling::Cat : Spelling::Text,
                                   settings_.setup};
            for (const Statement& s : optimiseStatements(grid_, form)) {
                const bool vertical = s.x1 == s.x2 && s.y1 != s.y2;
                const bool horizontal = s.y1 == s.y2 && s.x1 != s.x2;
                if (rows ? !vertical : !horizontal) continue;
                for (int x = s.x1; x <= s.x2; ++x)
                    for (int y = s.y1; y <= s.y2; ++y) drawnAcross_[x * kGridRows + y] = true;
            }
        }
        const int count = rows ? kScreenRows : kScreenColumns;
        const int first = rows ? cells_.y1 : cells_.x1, last = rows ? cells_.y2 : cells_.x2;
        for (int i = 1; i <= count; ++i) {
            if (i < first || i > last) continue;
            choose(Line{rows, i});
            if (log_) log_->lineEnds.push_back(log_->cells.size());
        }
    }

    LightValue delta(ColourCode from, ColourCode to) const {
        const LightValue& a = model_.cellValue(from);
        const LightValue& b = model_.cellValue(to);
        return {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    }

    double dot(const LightValue& a, const LightValue& b) const {
        // The same sums in the same order as a loop over the channels, unrolled.
        double s = static_cast<double>(a[0]) * b[0];
        if (channels_ == 3) {
            s += static_cast<double>(a[1]) * b[1];
            s += static_cast<double>(a[2]) * b[2];
        }
        return s;
    }

    // A blurred map seen from one cell: the sum of its values weighted by
    // the cell's weights in them, and the sum of the squared weights. The
    // sum of squares of the map changes by change(d) when the cell alone
    // changes by d.
    struct Around {
        std::array<double, 3> towards{};
        double squares = 0;
        void add(double w, const LightValue& v, int channels) {
            for (int c = 0; c < channels; ++c) towards[c] += w * v[c];
            squares += w * w;
        }
        double change(const LightValue& d, int channels) const {
            double along = 0, length = 0;
            for (int c = 0; c < channels; ++c) {
                along += towards[c] * d[c];
                length += static_cast<double>(d[c]) * d[c];
            }
            return -2 * along + squares * length;
        }
    };

    // The perceptual difference seen from each cell of a line, by the
    // blur's two directions one after the other: first across the line at
    // every position along it, then along it.
    void blurAroundLine(const Line& line, std::array<Around, kMaxLine>& out) const {
        const BlurKernel& k = blurKernel();
        const int n = line.length();
        std::array<std::array<double, 3>, kMaxLine> across{};
        for (int t = 0; t < n; ++t)
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                const int q = line.index + d;
                if (q < 1 || q > line.acrossCount()) continue;
                const int px = line.px(t, q), py = line.py(t, q);
                const double w = static_cast<double>(k[kBlurReach - d]) * tables_.pointNorm(px, py);
                const LightValue& v = difference_[mapIndex(px, py)];
                for (int c = 0; c < channels_; ++c) across[t][c] += w * v[c];
            }
        for (int t = 0; t < n; ++t) {
            Around& a = out[t];
            a.towards = {0, 0, 0};
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                if (t + d < 0 || t + d >= n) continue;
                const double w = k[kBlurReach - d];
                for (int c = 0; c < channels_; ++c) a.towards[c] += w * across[t + d][c];
            }
            a.squares = tables_.cellSquares(line.x(t), line.y(t));
        }
    }

    // The weight with which the cell at `from` enters the blur of one
    // direction at `at` (positions along a row, or along a column).
    float lineWeight(bool row, int at, int from) const { return tables_.lineWeight(row, at, from); }

    // The texture term's blur along rows (or columns) seen from cell (x, y).
    Around textureAround(bool row, int x, int y) const {
        const int at = row ? x : y, count = row ? kScreenColumns : kScreenRows;
        Around a;
        for (int p = std::max(1, at - kBlurReach); p <= std::min(count, at + kBlurReach); ++p)
            a.add(lineWeight(row, p, at), texture_[row ? 0 : 1][row ? mapIndex(p, y) : mapIndex(x, p)], channels_);
        return a;
    }

    // The other code a cell may take in this line step; `across`: the
    // texture term's blur across the line, seen from the cell.
    ColourCode alternative(const Line& line, int x, int y, ColourCode current, const Around& blur, Around& across) const {
        across = textured_ ? textureAround(!line.row, x, y) : Around{};
        if (colours_ == 2) return current == kBlank ? kBlue : kBlank;
        // Each ink cell costs bytes; lean a little towards blank for it.
        constexpr double kInkBytes = 4;
        const Around alongLine = textured_ ? textureAround(line.row, x, y) : Around{};
        const Around& alongRow = line.row ? alongLine : across;
        const Around& alongColumn = line.row ? across : alongLine;
        // The three others, cheapest first (the lower code first among equals).
        std::array<double, 3> cost{};
        std::array<ColourCode, 3> other{};
        int count = 0;
        for (ColourCode c = kBlank; c < colours_; ++c) {
            if (c == current) continue;
            const LightValue d = delta(current, c);
            const double own =
                blur.change(d, channels_) +
                (textured_ ? textureWeight_ * (alongRow.change(d, channels_) + alongColumn.change(d, channels_)) : 0) +
                (c != kBlank ? lambda_ * kInkBytes : 0);
            int at = count++;
            for (; at > 0 && own < cost[at - 1]; --at) {
                cost[at] = cost[at - 1];
                other[at] = other[at - 1];
            }
            cost[at] = own;
            other[at] = c;
        }
        return other[std::min(rank_, count - 1)];
    }

    // Bytes of the runs across the line (rows, for a column) that change when
    // cell (x, y) of a row becomes c: the plain program writes rows only.
    double rowBytesChange(int x, int y, ColourCode c) const {
        const int lo = std::max(1, x - 1), hi = std::min(kScreenColumns, x + 1);
        int from = lo, to = hi;
        while (from > 1 && grid_[from - 1][y] == grid_[lo][y]) --from;
        while (to < kScreenColumns && grid_[to + 1][y] == grid_[hi][y]) ++to;
        std::array<ColourCode, kMaxLine> before{}, after{};
        for (int i = from; i <= to; ++i) before[i - from] = after[i - from] = grid_[i][y];
        after[x - from] = c;
        const RunBytes& bytes = tables_.rowBytes(y);
        return runsBytes(after.data(), to - from + 1, from - 1, bytes) -
               runsBytes(before.data(), to - from + 1, from - 1, bytes);
    }

    // With the optimiser: the bytes a statement across the line through cell
    // (x, y) changes by when the cell leaves it, cutting it in two.
    double acrossCutChange(const Line& line, int x, int y) const {
        const ColourCode c = grid_[x][y];
        const Line across{!line.row, line.row ? x : y};
        const int at = line.row ? y - 1 : x - 1;
        auto code = [&](int t) { return grid_[across.x(t)][across.y(t)]; };
        int from = at, to = at;
        while (from > 0 && code(from - 1) == c) --from;
        while (to + 1 < across.length() && code(to + 1) == c) ++to;
        const RunBytes& bytes = bytesAlong(across);
        double after = 0;
        if (from < at) after += bytes.runOf(c, from, at - 1);
        if (to > at) after += bytes.runOf(c, at + 1, to);
        return after - bytes.runOf(c, from, to);
    }

    void choose(const Line& line) {
        const int n = line.length();
        std::array<std::array<ColourCode, 2>, kMaxLine> options{};
        std::array<bool, kMaxLine> movable{}, free{};
        std::array<LightValue, kMaxLine> change{};
        std::array<std::array<double, 2>, kMaxLine> unary{};
        std::array<Around, kMaxLine>& blur = blur_;
        if (colours_ > 2) blurAroundLine(line, blur);
        for (int t = 0; t < n; ++t) {
            const int x = line.x(t), y = line.y(t);
            const ColourCode current = grid_[x][y];
            movable[t] = inCells(x, y);
            Around across;
            options[t] = {current, movable[t] ? alternative(line, x, y, current, blur[t], across) : current};
            change[t] = delta(options[t][0], options[t][1]);
            if (!movable[t]) continue;
            // The texture across the line sees each of its cells alone.
            unary[t][1] = textured_ ? textureWeight_ * across.change(change[t], channels_) : 0;
            if (!settings_.optimise) {
                if (!line.row) unary[t][1] += lambda_ * rowBytesChange(x, y, options[t][1]);
            } else if (current != kBlank && drawnAcross_[x * kGridRows + y]) {
                // Drawn across while it keeps its colour, if its run across is
                // still longer than a cell.
                const bool before = line.row ? y > 1 && grid_[x][y - 1] == current : x > 1 && grid_[x - 1][y] == current;
                const bool after = line.row ? y < kScreenRows && grid_[x][y + 1] == current
                                            : x < kScreenColumns && grid_[x + 1][y] == current;
                free[t] = before || after;
                if (free[t]) unary[t][1] += lambda_ * acrossCutChange(line, x, y);
            }
        }
        // Along bytes: the plain program's rows, or the optimiser's runs.
        const bool alongCounts = settings_.optimise || line.row;
        const RunBytes& bytes = bytesAlong(line);

        // The blurred difference, seen from the line: each blurred value at
        // (t, across) moves by along(t, t') * across(across) * change(t').
        const int base = line.index;
        std::array<double, 2 * kBlurReach + 1> acrossWeight{};
        double acrossSquares = 0;
        {
            const double centre = spread(line.x(0), line.y(0), line.x(0), line.y(0));
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                const int q = base + d;
                if (q < 1 || q > line.acrossCount()) continue;
                acrossWeight[d + kBlurReach] = spread(line.px(0, q), line.py(0, q), line.x(0), line.y(0)) / centre;
                acrossSquares += acrossWeight[d + kBlurReach] * acrossWeight[d + kBlurReach];
            }
        }

        // terms[t][p]: the change of the sum of squares over the blurred
        // values at position t when the cells t+3-j with bit j of p set take
        // their other option.
        auto& terms = terms_;
        for (int t = 0; t < n; ++t) {
            LightValue towards{0, 0, 0};
            for (int d = -kBlurReach; d <= kBlurReach; ++d) {
                const int q = base + d;
                if (q < 1 || q > line.acrossCount()) continue;
                const LightValue& v = difference_[mapIndex(line.px(t, q), line.py(t, q))];
                for (int c = 0; c < channels_; ++c) towards[c] += static_cast<float>(acrossWeight[d + kBlurReach]) * v[c];
            }
            std::array<LightValue, kWindow> contribution{};
            for (int j = 0; j < kWindow; ++j) {
                const int cell = t + kBlurReach - j;
                contribution[j] = {0, 0, 0};
                if (cell < 0 || cell >= n) continue;
                const double w = spread(line.x(t), line.y(t), line.x(cell), line.y(cell));
                for (int c = 0; c < channels_; ++c) contribution[j][c] = static_cast<float>(w) * change[cell][c];
            }
            // The texture along the line: the blur of its own direction.
            LightValue textureTowards{0, 0, 0};
            std::array<LightValue, kWindow> textureContribution{};
            if (textured_) {
                textureTowards = texture_[line.row ? 0 : 1][mapIndex(line.x(t), line.y(t))];
                for (int j = 0; j < kWindow; ++j) {
                    const int cell = t + kBlurReach - j;
                    if (cell < 0 || cell >= n) continue;
                    const float w = lineWeight(line.row, t + 1, cell + 1);
                    for (int c = 0; c < channels_; ++c) textureContribution[j][c] = w * change[cell][c];
                }
            }
            // terms[p] is a quadratic form in the cells' changes: the sum of
            // linear[j] over the bits j of p, and of twice pair[j][k] over
            // its pairs. Built up by the highest bit, each pattern costs two
            // additions once the pairs are known.
            std::array<double, kWindow> linear{};
            std::array<std::array<double, kWindow>, kWindow> pair{};
            for (int j = 0; j < kWindow; ++j) {
                linear[j] = -2 * dot(contribution[j], towards) + acrossSquares * dot(contribution[j], contribution[j]) +
                            (textured_ ? textureWeight_ * (-2 * dot(textureContribution[j], textureTowards) +
                                                         dot(textureContribution[j], textureContribution[j]))
                                     : 0);
                for (int k = 0; k < j; ++k)
                    pair[j][k] = 2 * (acrossSquares * dot(contribution[j], contribution[k]) +
                                      (textured_ ? textureWeight_ * dot(textureContribution[j], textureContribution[k]) : 0));
            }
            double* term = (*terms)[t].data();
            term[0] = 0;
            std::array<double, kPatterns / 2> withHigh{};  // sum of pair[h][k] over the bits k of q
            for (int h = 0; h < kWindow; ++h) {
                const int high = 1 << h;
                withHigh[0] = 0;
                term[high] = linear[h];
                for (int q = 1; q < high; ++q) {
                    withHigh[q] = withHigh[q & (q - 1)] + pair[h][__builtin_ctz(static_cast<unsigned>(q))];
                    term[high | q] = term[q] + linear[h] + withHigh[q];
                }
            }
        }

        // The dynamic programming over the cells, state = (choices of the
        // last kMemory cells, the run that ends at the last one). Bytes are
        // weighed by lambda once, here.
        const double along = alongCounts ? lambda_ : 0;
        std::vector<double>& cost = cost_;
        std::vector<double>& next = next_;
        std::fill(cost.begin(), cost.end(), kInfinite);
        cost[0] = 0;
        for (int t = 0; t < n; ++t) {
            const int last = movable[t] && options[t][1] != options[t][0] ? 1 : 0;
            const double* term = t >= kBlurReach ? (*terms_)[t - kBlurReach].data() : nullptr;
            std::uint16_t* backAt = (*back_)[t].data();
            // What closing the run that ends at the previous cell costs, from
            // each choice state: the cheapest way there with no run open any
            // more, which a blank cell or a new run goes on from.
            std::array<double, kChoiceStates> closed;
            std::array<int, kChoiceStates> closedFrom{};
            // The previous cell's colour is its choice, the lowest bit.
            std::array<std::array<double, kRunStates>, 2> close{};
            for (int previousChoice = 0; previousChoice < 2 && t > 0; ++previousChoice) {
                const ColourCode previous = options[t - 1][previousChoice];
                if (previous == kBlank) continue;
                close[previousChoice][kOnePaid] = along * (bytes.single[t - 1][previous] - bytes.start[t - 1][previous]);
                close[previousChoice][kLongPaid] = along * bytes.end[t - 1];
            }
            for (int choices = 0; choices < kChoiceStates; ++choices) {
                const double* from = &cost[choices * kRunStates];
                const std::array<double, kRunStates>& closing = close[choices & 1];
                // (A state with no way to it costs infinity, which no
                // comparison takes.)
                double cheapest = kInfinite;
                int at = 0;
                for (int run = 0; run < kRunStates; ++run) {
                    const double c = from[run] + closing[run];
                    const bool better = c < cheapest;
                    cheapest = better ? c : cheapest;
                    at = better ? run : at;
                }
                closed[choices] = cheapest;
                closedFrom[choices] = choices * kRunStates + at;
            }
            // Each state at this cell, from the two states (its choices
            // shifted in, with either oldest choice) that lead to it, the
            // lower first: the first cheapest way is kept, as when the
            // states are gone through in order. The states are taken by
            // their two newest choices, which fix the colours of this cell
            // and the previous one, so that the cases do not change within
            // the inner loop.
            auto offer = [](double* out, std::uint16_t* backOut, int run, double total, int s) {
                const bool better = total < out[run];
                out[run] = better ? total : out[run];
                backOut[run] = better ? static_cast<std::uint16_t>(s) : backOut[run];
            };
            for (int newest = 0; newest < 4; ++newest) {
                const int b = newest & 1;
                const ColourCode v = options[t][b];
                const ColourCode previous = t > 0 ? options[t - 1][newest >> 1] : kBlank;
                const bool isFree = free[t] && b == 0;
                const double open = v != kBlank ? along * bytes.start[t][v] : 0;
                const bool goesOn = v != kBlank && previous == v;
                for (int high = 0; high < kChoiceStates / 4; ++high) {
                    const int to = high << 2 | newest;
                    double* out = &next[to * kRunStates];
                    std::uint16_t* backOut = backAt + to * kRunStates;
                    for (int run = 0; run < kRunStates; ++run) out[run] = kInfinite;
                    if (b > last) continue;
                    for (int oldest = 0; oldest < 2; ++oldest) {
                        const int choices = (to >> 1) | oldest << (kMemory - 1);
                        const double added = unary[t][b] + (term ? term[choices << 1 | b] : 0);
                        const double* from = &cost[choices * kRunStates];
                        const int s = choices * kRunStates;
                        if (v == kBlank) {
                            offer(out, backOut, kNoRun, closed[choices] + added, closedFrom[choices]);
                        } else if (goesOn) {
                            // The run goes on (a blank previous cell is no
                            // run): free from here on if this cell is, else
                            // paid, and opened here if it was free so far.
                            if (isFree) {
                                offer(out, backOut, kLongFree, from[kOneFree] + added, s + kOneFree);
                                offer(out, backOut, kLongPaid, from[kOnePaid] + added, s + kOnePaid);
                                offer(out, backOut, kLongFree, from[kLongFree] + added, s + kLongFree);
                                offer(out, backOut, kLongPaid, from[kLongPaid] + added, s + kLongPaid);
                            } else {
                                offer(out, backOut, kLongPaid, from[kOneFree] + added + open, s + kOneFree);
                                offer(out, backOut, kLongPaid, from[kOnePaid] + added, s + kOnePaid);
                                offer(out, backOut, kLongPaid, from[kLongFree] + added + open, s + kLongFree);
                                offer(out, backOut, kLongPaid, from[kLongPaid] + added, s + kLongPaid);
                            }
                        } else {
                            if (isFree) offer(out, backOut, kOneFree, closed[choices] + added, closedFrom[choices]);
                            offer(out, backOut, kOnePaid, closed[choices] + added + open, closedFrom[choices]);
                        }
                    }
                }
            }
            std::swap(cost, next);
        }
        // The last blurred values and the run still open.
        int bestState = -1;
        double best = kInfinite;
        for (int s = 0; s < kStates; ++s) {
            if (cost[s] == kInfinite) continue;
            const int choices = s / kRunStates, run = s % kRunStates;
            double total = cost[s];
            for (int k = 1; k <= kBlurReach; ++k) {
                const int t = n - 1 - kBlurReach + k;
                if (t >= 0) total += (*terms_)[t][(choices << k) & (kPatterns - 1)];
            }
            const ColourCode last = options[n - 1][choices & 1];
            if (run == kOnePaid) total += along * (bytes.single[n - 1][last] - bytes.start[n - 1][last]);
            if (run == kLongPaid) total += along * bytes.end[n - 1];
            if (total < best) {
                best = total;
                bestState = s;
            }
        }
        // Follow the choices back and apply them.
        int s = bestState;
        for (int t = n - 1; t >= 0; --t) {
            if ((s / kRunStates) & 1) {
                apply(line.x(t), line.y(t), options[t][1], change[t]);
                if (log_) log_->cells.push_back({line.x(t), line.y(t), options[t][1]});
            }
            s = (*back_)[t][s];
        }
    }

    void apply(int x, int y, ColourCode code, const LightValue& d) {
        grid_[x][y] = code;
        for (int py = std::max(1, y - kBlurReach); py <= std::min(kScreenRows, y + kBlurReach); ++py)
            for (int px = std::max(1, x - kBlurReach); px <= std::min(kScreenColumns, x + kBlurReach); ++px) {
                const float w = spread(px, py, x, y);
                LightValue& v = difference_[mapIndex(px, py)];
                for (int c = 0; c < channels_; ++c) v[c] -= w * d[c];
            }
        if (!textured_) return;
        for (int px = std::max(1, x - kBlurReach); px <= std::min(kScreenColumns, x + kBlurReach); ++px) {
            const float w = lineWeight(true, px, x);
            for (int c = 0; c < channels_; ++c) texture_[0][mapIndex(px, y)][c] -= w * d[c];
        }
        for (int py = std::max(1, y - kBlurReach); py <= std::min(kScreenRows, y + kBlurReach); ++py) {
            const float w = lineWeight(false, py, y);
            for (int c = 0; c < channels_; ++c) texture_[1][mapIndex(x, py)][c] -= w * d[c];
        }
    }

    float spread(int px, int py, int cx, int cy) const { return tables_.spread(px, py, cx, cy); }

    const ErrorModel& model_;
    const Tables& tables_;
    CellArea cells_;
    ProgramSettings settings_;
    double lambda_;
    double textureWeight_;
    bool textured_;  // textureWeight_ != 0
    int rank_;
    ScreenGrid& grid_;
    int channels_;
    int colours_;
    LightMap difference_;
    std::vector<bool> drawnAcross_;
    // The texture term: the difference blurred along rows only ([0]) and
    // along columns only ([1]).
    std::array<LightMap, 2> texture_;
    std::array<Around, kMaxLine> blur_;
    ChangeLog* log_ = nullptr;
    // A line's working storage.
    std::unique_ptr<std::array<std::array<double, kPatterns>, kMaxLine>> terms_ =
        std::make_unique<std::array<std::array<double, kPatterns>, kMaxLine>>();
    std::unique_ptr<std::array<std::array<std::uint16_t, kStates>, kMaxLine>> back_ =
        std::make_unique<std::array<std::array<std::uint16_t, kStates>, kMaxLine>>();
    std::vector<double> cost_ = std::vector<double>(kStates), next_ = std::vector<double>(kStates);
};

}  // namespace

double textureWeight(DisplayMode mode, std::size_t budget, const CellArea& cells) {
    if (mode == DisplayMode::Monochrome) return 0;
    const double count = std::max(1, (cells.x2 - cells.x1 + 1) * (cells.y2 - cells.y1 + 1));
    const double perCell = static_cast<double>(budget) / count;
    return kTexture * std::clamp((kTextureNoBytes - perCell) / (kTextureNoBytes - kTextureFullBytes), 0.0, 1.0);
}

double descend(const ErrorModel& model, const LightMap& target, const CellArea& cells,
               const ProgramSettings& settings, double lambda, double texture, int rounds, ScreenGrid& grid) {
    const auto tables = std::make_unique<Tables>(model, settings.setup);
    Descent descent(model, *tables, target, cells, settings, lambda, texture, 0, grid);
    descent.run(rounds);
    return descent.sumOfSquares();
}

SearchOutcome searchScreen(const ErrorModel& model, const LightMap& target, const CellArea& cells,
                           const std::vector<ScreenGrid>& starts, const ProgramSettings& settings,
                           std::size_t budget, ScreenGrid& grid) {
    // One round a descent: warm-started, the bisection's descents add up.
    constexpr int kRounds = 1, kDescents = 8, kFills = 6;
    constexpr double kFillStep = 0.7;
    constexpr std::size_t kCloseEnough = 100;  // within 1 % of the budget
    const double texture = textureWeight(model.mode(), budget, cells);
    const auto tables = std::make_unique<Tables>(model, settings.setup);
    auto squaresOf = [&](const ScreenGrid& g) {
        return model.sumOfSquares(model.blurredDifference(target, model.screenMap(g)));
    };
    // Screens are compared by their error alone: the texture term steers
    // the descents, but a screen it makes flatter and further from the
    // photo (one colour for a grey, say) is not taken for a better one.
    struct Start {
        double squares;
        std::size_t size;
    };
    std::vector<Start> measured;
    for (const ScreenGrid& s : starts) measured.push_back({squaresOf(s), programSize(s, settings)});

    auto best = std::make_unique<ScreenGrid>();
    for (int x = 0; x < kGridColumns; ++x)
        for (int y = 0; y < kGridRows; ++y) (*best)[x][y] = starts.empty() ? kBlank : starts[0][x][y];
    for (int x = cells.x1; x <= cells.x2; ++x)
        for (int y = cells.y1; y <= cells.y2; ++y) (*best)[x][y] = kBlank;
    double bestSquares = squaresOf(*best);
    std::size_t bestSize = programSize(*best, settings);
    const double blankSquares = bestSquares;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (measured[i].size <= budget && measured[i].squares < bestSquares) {
            bestSquares = measured[i].squares;
            bestSize = measured[i].size;
            *best = starts[i];
        }

    auto trial = std::make_unique<ScreenGrid>();
    // One descent at lambda; the size it reaches. Each starts from what is
    // best at its lambda among the starts and the screen the last fitting
    // descent reached, so that the descents of the bisection add up while
    // sizes grow towards the budget from below.
    auto last = std::make_unique<ScreenGrid>();
    Start lastMeasured{kInfinite, 0};
    auto tryLambda = [&](double lambda) {
        const ScreenGrid* from = &starts[0];
        double fromCost = measured[0].squares + lambda * static_cast<double>(measured[0].size);
        for (std::size_t i = 1; i < starts.size(); ++i)
            if (const double c = measured[i].squares + lambda * static_cast<double>(measured[i].size); c < fromCost) {
                from = &starts[i];
                fromCost = c;
            }
        if (lastMeasured.squares + lambda * static_cast<double>(lastMeasured.size) < fromCost) from = last.get();
        *trial = *from;
        Descent descent(model, *tables, target, cells, settings, lambda, texture, 0, *trial);
        descent.run(kRounds);
        const double squares = descent.sumOfSquares();
        const std::size_t size = programSize(*trial, settings);
        if (size <= budget) {
            *last = *trial;
            lastMeasured = {squares, size};
        }
        if (size <= budget && squares < bestSquares) {
            bestSquares = squares;
            bestSize = size;
            *best = *trial;
        }
        return size;
    };

    int descents = 0;
    if (!starts.empty()) {
        // A first lambda: the error a byte buys on average between blank and
        // the budget. Then widen by four until fitting and not fitting are
        // bracketed, and close in on the budget by interpolating the sizes
        // (plain arithmetic, so every machine takes the same steps).
        double lambda = std::max(blankSquares, 1e-9) / static_cast<double>(std::max<std::size_t>(budget, 1)) / 4;
        double fitting = 0, over = 0;
        std::size_t fittingSize = 0, overSize = 0;
        while (descents < kDescents) {
            const std::size_t size = tryLambda(lambda);
            ++descents;
            if (size <= budget) {
                fitting = lambda;
                fittingSize = size;
            } else {
                over = lambda;
                overSize = size;
            }
            if (fitting > 0 && over > 0) {
                // Sizes fall as lambda grows: fitting > over.
                const double share = overSize > fittingSize ? static_cast<double>(budget - fittingSize) /
                                                                  static_cast<double>(overSize - fittingSize)
                                                            : 0.5;
                lambda = fitting + std::clamp(share, 0.15, 0.85) * (over - fitting);
            } else {
                lambda = size <= budget ? lambda / 4 : lambda * 4;
            }
        }
        // One descent from the best screen, kept for as many of its first
        // lines as fit; whether all of them did.
        auto spend = [&](double at, int rank) {
            ChangeLog log;
            *trial = *best;
            Descent(model, *tables, target, cells, settings, at, texture, rank, *trial).runLogged(log);
            ++descents;
            auto keepLines = [&](std::size_t lines) {
                *trial = *best;
                for (std::size_t i = 0; i < (lines > 0 ? log.lineEnds[lines - 1] : 0); ++i)
                    (*trial)[log.cells[i].x][log.cells[i].y] = log.cells[i].code;
            };
            // Sizes mostly grow with the lines kept: a most that fit, by
            // interpolating the sizes, halving every other step (each size
            // kept is measured).
            std::size_t fits = 0, tooMany = log.lineEnds.size();
            std::size_t fitsSize = bestSize, tooManySize = programSize(*trial, settings);
            if (tooManySize <= budget) {
                fits = tooMany;
                fitsSize = tooManySize;
            }
            for (int step = 0; tooMany - fits > 1; ++step) {
                std::size_t middle = fits + (tooMany - fits) / 2;
                if (step % 2 == 0 && tooManySize > fitsSize) {
                    const double share = static_cast<double>(budget - fitsSize) / static_cast<double>(tooManySize - fitsSize);
                    middle = std::clamp(fits + static_cast<std::size_t>(share * static_cast<double>(tooMany - fits)),
                                        fits + 1, tooMany - 1);
                }
                keepLines(middle);
                const std::size_t size = programSize(*trial, settings);
                (size <= budget ? fits : tooMany) = middle;
                (size <= budget ? fitsSize : tooManySize) = size;
            }
            keepLines(fits);
            const double squares = squaresOf(*trial);
            if (fits > 0 && squares < bestSquares) {
                bestSquares = squares;
                bestSize = fitsSize;
                *best = *trial;
            }
            return fits == log.lineEnds.size();
        };
        // The bisection stops short of the budget: one round a descent,
        // warm-started, does not reach the sizes its lambda would, and the
        // last lambdas part sizes apart. The last steps spend the rest: a
        // descent from the best screen below the closest lambda that went
        // over, kept for as many of its first lines as fit (each line lowers the
        // error by at least lambda a byte it adds); while all of them fit
        // and the budget is not reached, again at a smaller lambda. Only a
        // size that fits is kept, so the program never exceeds the budget.
        double fill = over * kFillStep;
        for (int f = 0; f < kFills && over > 0; ++f, fill *= kFillStep) {
            if (!spend(fill, 0) || bestSize >= budget - budget / kCloseEnough) break;
        }
        // In Colour every descent so far offered each cell the other colour
        // that is best on its own, and stopped where no line could gain by
        // it; the cells a grey of three colours needs can be stuck there. A
        // last descent at the bisection's balance offers each the second
        // best. It is kept only where it lowers the error within the budget.
        if (model.mode() == DisplayMode::Colour && fitting > 0) spend(fitting, 1);
    }
    grid = *best;
    return {bestSize, model.error(target, grid), descents};
}

}  // namespace tavorin
