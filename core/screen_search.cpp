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
// at three quarters of a byte a cell to nothing at a byte and a half.
constexpr double kTexture = 1.0;
constexpr double kTextureFullBytes = 0.75, kTextureNoBytes = 1.5;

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

class Descent {
public:
    Descent(const ErrorModel& model, const LightMap& target, const CellArea& cells,
            const ProgramSettings& settings, double lambda, double texture, ScreenGrid& grid)
        : model_(model), cells_(cells), settings_(settings), lambda_(lambda), textureWeight_(texture), grid_(grid),
          channels_(model.channels()),
          colours_(model.mode() == DisplayMode::Colour ? 4 : 2),
          difference_(model.blurredDifference(target, model.screenMap(grid))) {
        for (int y = 1; y <= kScreenRows; ++y) rowBytes_.emplace_back(Line{true, y}, settings.setup);
        for (int x = 1; x <= kScreenColumns; ++x) columnBytes_.emplace_back(Line{false, x}, settings.setup);
        spread_.assign(kMapCells * kWindow * kWindow, 0);
        for (int py = 1; py <= kScreenRows; ++py)
            for (int px = 1; px <= kScreenColumns; ++px)
                for (int dy = -kBlurReach; dy <= kBlurReach; ++dy)
                    for (int dx = -kBlurReach; dx <= kBlurReach; ++dx)
                        spread_[mapIndex(px, py) * kWindow * kWindow + (dy + kBlurReach) * kWindow + dx + kBlurReach] =
                            model.spread(px, py, px + dx, py + dy);
        // The texture term's blurs of one direction, renormalised at the
        // edges as the model's blur is.
        const BlurKernel& k = blurKernel();
        for (int at = 1; at <= kMaxLine; ++at)
            for (const bool row : {true, false}) {
                const int count = row ? kScreenColumns : kScreenRows;
                if (at > count) continue;
                float sum = 0;
                for (int d = -kBlurReach; d <= kBlurReach; ++d)
                    if (at + d >= 1 && at + d <= count) sum += k[d + kBlurReach];
                (row ? alongRowNorm_ : alongColumnNorm_)[at] = sum;
            }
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

    double sumOfSquares() const { return model_.sumOfSquares(difference_); }

private:
    bool inCells(int x, int y) const { return x >= cells_.x1 && x <= cells_.x2 && y >= cells_.y1 && y <= cells_.y2; }

    const RunBytes& bytesAlong(const Line& line) const {
        return line.row ? rowBytes_[line.index - 1] : columnBytes_[line.index - 1];
    }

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
        for (int i = 1; i <= count; ++i) {
            const Line line{rows, i};
            const int first = rows ? cells_.y1 : cells_.x1, last = rows ? cells_.y2 : cells_.x2;
            if (i >= first && i <= last) choose(line);
        }
    }

    LightValue delta(ColourCode from, ColourCode to) const {
        const LightValue& a = model_.cellValue(from);
        const LightValue& b = model_.cellValue(to);
        return {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    }

    double dot(const LightValue& a, const LightValue& b) const {
        double s = 0;
        for (int c = 0; c < channels_; ++c) s += static_cast<double>(a[c]) * b[c];
        return s;
    }

    // The change of the sum of squares when cell (x, y) alone changes by d.
    double aloneChange(int x, int y, const LightValue& d) const {
        double towards = 0, spread2 = 0;
        for (int py = std::max(1, y - kBlurReach); py <= std::min(kScreenRows, y + kBlurReach); ++py)
            for (int px = std::max(1, x - kBlurReach); px <= std::min(kScreenColumns, x + kBlurReach); ++px) {
                const double w = spread(px, py, x, y);
                towards += w * dot(d, difference_[mapIndex(px, py)]);
                spread2 += w * w;
            }
        return -2 * towards + spread2 * dot(d, d) + textureWeight_ * (textureAlone(true, x, y, d) + textureAlone(false, x, y, d));
    }

    // The weight with which the cell at `from` enters the blur of one
    // direction at `at` (positions along a row, or along a column).
    float lineWeight(bool row, int at, int from) const {
        return blurKernel()[from - at + kBlurReach] / (row ? alongRowNorm_ : alongColumnNorm_)[at];
    }

    // The texture term's change, in the blur along rows (or columns), when
    // cell (x, y) alone changes by d.
    double textureAlone(bool row, int x, int y, const LightValue& d) const {
        const int at = row ? x : y, count = row ? kScreenColumns : kScreenRows;
        double towards = 0, squares = 0;
        for (int p = std::max(1, at - kBlurReach); p <= std::min(count, at + kBlurReach); ++p) {
            const double w = lineWeight(row, p, at);
            towards += w * dot(d, texture_[row ? 0 : 1][row ? mapIndex(p, y) : mapIndex(x, p)]);
            squares += w * w;
        }
        return -2 * towards + squares * dot(d, d);
    }

    // The other code a cell may take in this line step.
    ColourCode alternative(int x, int y, ColourCode current) const {
        if (colours_ == 2) return current == kBlank ? kBlue : kBlank;
        // Each ink cell costs bytes; lean a little towards blank for it.
        constexpr double kInkBytes = 4;
        ColourCode best = kBlank;
        double bestCost = kInfinite;
        for (ColourCode c = kBlank; c < colours_; ++c) {
            if (c == current) continue;
            const double cost = aloneChange(x, y, delta(current, c)) + (c != kBlank ? lambda_ * kInkBytes : 0);
            if (cost < bestCost) {
                bestCost = cost;
                best = c;
            }
        }
        return best;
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
        const RunBytes& bytes = rowBytes_[y - 1];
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
        for (int t = 0; t < n; ++t) {
            const int x = line.x(t), y = line.y(t);
            const ColourCode current = grid_[x][y];
            movable[t] = inCells(x, y);
            options[t] = {current, movable[t] ? alternative(x, y, current) : current};
            change[t] = delta(options[t][0], options[t][1]);
            if (!movable[t]) continue;
            // The texture across the line sees each of its cells alone.
            unary[t][1] = textureWeight_ * textureAlone(!line.row, x, y, change[t]);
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
            const LightValue& textureTowards = texture_[line.row ? 0 : 1][mapIndex(line.x(t), line.y(t))];
            std::array<LightValue, kWindow> textureContribution{};
            for (int j = 0; j < kWindow; ++j) {
                const int cell = t + kBlurReach - j;
                textureContribution[j] = {0, 0, 0};
                if (cell < 0 || cell >= n) continue;
                const float w = lineWeight(line.row, t + 1, cell + 1);
                for (int c = 0; c < channels_; ++c) textureContribution[j][c] = w * change[cell][c];
            }
            std::array<LightValue, kPatterns> moved, textureMoved;
            moved[0] = textureMoved[0] = {0, 0, 0};
            (*terms)[t][0] = 0;
            for (int p = 1; p < kPatterns; ++p) {
                const int low = __builtin_ctz(static_cast<unsigned>(p));
                const LightValue& rest = moved[p & (p - 1)];
                const LightValue& textureRest = textureMoved[p & (p - 1)];
                for (int c = 0; c < channels_; ++c) {
                    moved[p][c] = rest[c] + contribution[low][c];
                    textureMoved[p][c] = textureRest[c] + textureContribution[low][c];
                }
                (*terms)[t][p] = -2 * dot(moved[p], towards) + acrossSquares * dot(moved[p], moved[p]) +
                                 textureWeight_ * (-2 * dot(textureMoved[p], textureTowards) + dot(textureMoved[p], textureMoved[p]));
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
            std::fill(next.begin(), next.end(), kInfinite);
            const int last = movable[t] && options[t][1] != options[t][0] ? 1 : 0;
            const double* term = t >= kBlurReach ? (*terms_)[t - kBlurReach].data() : nullptr;
            std::uint16_t* backAt = (*back_)[t].data();
            for (int choices = 0; choices < kChoiceStates; ++choices) {
                const double* from = &cost[choices * kRunStates];
                if (from[kNoRun] == kInfinite && from[kOneFree] == kInfinite && from[kOnePaid] == kInfinite &&
                    from[kLongFree] == kInfinite && from[kLongPaid] == kInfinite)
                    continue;
                const ColourCode previous = t > 0 ? options[t - 1][choices & 1] : kBlank;
                // What closing the run that ends at the previous cell costs.
                const double closeOne =
                    previous != kBlank ? along * (bytes.single[t - 1][previous] - bytes.start[t - 1][previous]) : 0;
                const double closeLong = previous != kBlank ? along * bytes.end[t - 1] : 0;
                const double close[kRunStates] = {0, 0, closeOne, 0, closeLong};
                for (int b = 0; b <= last; ++b) {
                    const int pattern = (choices << 1 | b) & (kPatterns - 1);
                    const double added = unary[t][b] + (term ? term[pattern] : 0);
                    const int to = (pattern & (kChoiceStates - 1)) * kRunStates;
                    double* out = &next[to];
                    std::uint16_t* backOut = backAt + to;
                    const ColourCode v = options[t][b];
                    const bool isFree = free[t] && b == 0;
                    const double open = v != kBlank ? along * bytes.start[t][v] : 0;
                    auto offer = [&](int run, double total, int s) {
                        if (total < out[run]) {
                            out[run] = total;
                            backOut[run] = static_cast<std::uint16_t>(s);
                        }
                    };
                    for (int run = 0; run < kRunStates; ++run) {
                        if (from[run] == kInfinite) continue;
                        const double reached = from[run] + added;
                        const int s = choices * kRunStates + run;
                        if (v == kBlank) {
                            offer(kNoRun, reached + close[run], s);
                        } else if (run != kNoRun && previous == v) {
                            if (isFree)
                                offer(run == kOneFree || run == kLongFree ? kLongFree : kLongPaid, reached, s);
                            else if (run == kOnePaid || run == kLongPaid)
                                offer(kLongPaid, reached, s);
                            else
                                offer(kLongPaid, reached + open, s);  // paid from here on
                        } else {
                            if (isFree) offer(kOneFree, reached + close[run], s);
                            offer(kOnePaid, reached + close[run] + open, s);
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
            if ((s / kRunStates) & 1) apply(line.x(t), line.y(t), options[t][1], change[t]);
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
        for (int px = std::max(1, x - kBlurReach); px <= std::min(kScreenColumns, x + kBlurReach); ++px) {
            const float w = lineWeight(true, px, x);
            for (int c = 0; c < channels_; ++c) texture_[0][mapIndex(px, y)][c] -= w * d[c];
        }
        for (int py = std::max(1, y - kBlurReach); py <= std::min(kScreenRows, y + kBlurReach); ++py) {
            const float w = lineWeight(false, py, y);
            for (int c = 0; c < channels_; ++c) texture_[1][mapIndex(x, py)][c] -= w * d[c];
        }
    }

    // spread(px, py, cx, cy) for every point and every cell within the reach.
    float spread(int px, int py, int cx, int cy) const {
        return spread_[mapIndex(px, py) * kWindow * kWindow + (cy - py + kBlurReach) * kWindow + (cx - px + kBlurReach)];
    }

    const ErrorModel& model_;
    CellArea cells_;
    ProgramSettings settings_;
    double lambda_;
    double textureWeight_;
    ScreenGrid& grid_;
    int channels_;
    int colours_;
    LightMap difference_;
    std::vector<RunBytes> rowBytes_, columnBytes_;
    std::vector<bool> drawnAcross_;
    std::vector<float> spread_;
    // The texture term: the difference blurred along rows only ([0]) and
    // along columns only ([1]).
    std::array<LightMap, 2> texture_;
    std::array<float, kMaxLine + 1> alongRowNorm_{}, alongColumnNorm_{};
    // A line's working storage.
    std::unique_ptr<std::array<std::array<double, kPatterns>, kMaxLine>> terms_ =
        std::make_unique<std::array<std::array<double, kPatterns>, kMaxLine>>();
    std::unique_ptr<std::array<std::array<std::uint16_t, kStates>, kMaxLine>> back_ =
        std::make_unique<std::array<std::array<std::uint16_t, kStates>, kMaxLine>>();
    std::vector<double> cost_ = std::vector<double>(kStates), next_ = std::vector<double>(kStates);
};

}  // namespace

double textureWeight(std::size_t budget, const CellArea& cells) {
    const double count = std::max(1, (cells.x2 - cells.x1 + 1) * (cells.y2 - cells.y1 + 1));
    const double perCell = static_cast<double>(budget) / count;
    return kTexture * std::clamp((kTextureNoBytes - perCell) / (kTextureNoBytes - kTextureFullBytes), 0.0, 1.0);
}

double descend(const ErrorModel& model, const LightMap& target, const CellArea& cells,
               const ProgramSettings& settings, double lambda, double texture, int rounds, ScreenGrid& grid) {
    Descent descent(model, target, cells, settings, lambda, texture, grid);
    descent.run(rounds);
    return descent.sumOfSquares();
}

SearchOutcome searchScreen(const ErrorModel& model, const LightMap& target, const CellArea& cells,
                           const std::vector<ScreenGrid>& starts, const ProgramSettings& settings,
                           std::size_t budget, ScreenGrid& grid) {
    struct Start {
        double squares;
        std::size_t size;
    };
    std::vector<Start> measured;
    for (const ScreenGrid& s : starts)
        measured.push_back({model.sumOfSquares(model.blurredDifference(target, model.screenMap(s))), programSize(s, settings)});

    auto best = std::make_unique<ScreenGrid>();
    for (int x = 0; x < kGridColumns; ++x)
        for (int y = 0; y < kGridRows; ++y) (*best)[x][y] = starts.empty() ? kBlank : starts[0][x][y];
    for (int x = cells.x1; x <= cells.x2; ++x)
        for (int y = cells.y1; y <= cells.y2; ++y) (*best)[x][y] = kBlank;
    double bestSquares = model.sumOfSquares(model.blurredDifference(target, model.screenMap(*best)));
    const double blankSquares = bestSquares;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (measured[i].size <= budget && measured[i].squares < bestSquares) {
            bestSquares = measured[i].squares;
            *best = starts[i];
        }

    // One round a descent: warm-started, the bisection's descents add up.
    constexpr int kRounds = 1, kDescents = 8;
    const double texture = textureWeight(budget, cells);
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
        const double squares = descend(model, target, cells, settings, lambda, texture, kRounds, *trial);
        const std::size_t size = programSize(*trial, settings);
        if (size <= budget) {
            *last = *trial;
            lastMeasured = {squares, size};
        }
        if (size <= budget && squares < bestSquares) {
            bestSquares = squares;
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
    }
    grid = *best;
    return {programSize(grid, settings), model.error(target, grid), descents};
}

}  // namespace tavorin
