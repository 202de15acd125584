// Every coloured cell lies in exactly one maximal row run and one maximal
// column run of its colour. A statement lies inside one run, and a longer one
// in the same run draws no cell of another colour, so a shortest program is a
// smallest set of runs that covers every cell: a minimum vertex cover of the
// bipartite graph of row runs and column runs with one edge per cell, one
// graph per colour. The cover comes from a minimum cut, weighted so that it is
// also the one of fewest bytes among the smallest covers. (König's theorem
// makes its size that of a maximum matching: the tests check it against one.)
#include "optimise.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>


namespace tavorin {

namespace {

constexpr ColourCode kColours[] = {kBlue, kGreen, kOrange};

// The runs of one colour and the cells that join them. Row runs are the left
// vertices, column runs the right ones; the cells of row run r are the edges
// first[r] .. first[r + 1] - 1, each naming its column run.
struct RunGraph {
    std::vector<Statement> rowRuns;
    std::vector<Statement> columnRuns;
    std::vector<int> first;
    std::vector<int> columnRunOfEdge;
};

RunGraph buildRunGraph(const ScreenGrid& grid, ColourCode colour) {
    RunGraph g;
    std::vector<int> columnRunOf(kGridColumns * kGridRows, -1);
    for (int x = 1; x <= kScreenColumns; ++x) {
        for (int y = 1; y <= kScreenRows; ++y) {
            if (grid[x][y] != colour) continue;
            if (y == 1 || grid[x][y - 1] != colour)
                g.columnRuns.push_back({colour, x, y, x, y});
            g.columnRuns.back().y2 = y;
            columnRunOf[x * kGridRows + y] = static_cast<int>(g.columnRuns.size()) - 1;
        }
    }
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenColumns; ++x) {
            if (grid[x][y] != colour) continue;
            if (x == 1 || grid[x - 1][y] != colour) {
                g.rowRuns.push_back({colour, x, y, x, y});
                g.first.push_back(static_cast<int>(g.columnRunOfEdge.size()));
            }
            g.rowRuns.back().x2 = x;
            g.columnRunOfEdge.push_back(columnRunOf[x * kGridRows + y]);
        }
    }
    g.first.push_back(static_cast<int>(g.columnRunOfEdge.size()));
    return g;
}

// Minimum s-t cut by Dinic's algorithm, with an explicit path stack.
class MinCut {
public:
    explicit MinCut(int nodes) : out_(nodes), level_(nodes), next_(nodes) {}

    void addArc(int from, int to, std::int64_t capacity) {
        out_[from].push_back(static_cast<int>(arcs_.size()));
        arcs_.push_back({to, capacity});
        out_[to].push_back(static_cast<int>(arcs_.size()));
        arcs_.push_back({from, 0});
    }

    // Runs the maximum flow; then sourceSide(v) tells the side of the cut.
    void run(int source, int sink) {
        while (levelGraph(source, sink)) {
            std::fill(next_.begin(), next_.end(), 0);
            blockingFlow(source, sink);
        }
        levelGraph(source, sink);  // what the source still reaches
    }

    bool sourceSide(int v) const { return level_[v] >= 0; }

private:
    struct Arc {
        int to;
        std::int64_t capacity;  // residual
    };

    bool levelGraph(int source, int sink) {
        std::fill(level_.begin(), level_.end(), -1);
        std::vector<int> queue{source};
        level_[source] = 0;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const int u = queue[i];
            for (const int a : out_[u]) {
                const Arc& arc = arcs_[a];
                if (arc.capacity > 0 && level_[arc.to] < 0) {
                    level_[arc.to] = level_[u] + 1;
                    queue.push_back(arc.to);
                }
            }
        }
        return level_[sink] >= 0;
    }

    void blockingFlow(int source, int sink) {
        std::vector<int> path;  // arcs from the source to u
        int u = source;
        for (;;) {
            if (u == sink) {
                std::int64_t pushed = std::numeric_limits<std::int64_t>::max();
                for (const int a : path) pushed = std::min(pushed, arcs_[a].capacity);
                std::size_t firstSaturated = path.size();
                for (std::size_t i = 0; i < path.size(); ++i) {
                    arcs_[path[i]].capacity -= pushed;
                    arcs_[path[i] ^ 1].capacity += pushed;
                    if (arcs_[path[i]].capacity == 0 && firstSaturated == path.size()) firstSaturated = i;
                }
                path.resize(firstSaturated);
                u = path.empty() ? source : arcs_[path.back()].to;
                continue;
            }
            auto& i = next_[u];
            while (i < out_[u].size()) {
                const Arc& arc = arcs_[out_[u][i]];
                if (arc.capacity > 0 && level_[arc.to] == level_[u] + 1) break;
                ++i;
            }
            if (i < out_[u].size()) {
                path.push_back(out_[u][i]);
                u = arcs_[out_[u][i]].to;
                continue;
            }
            if (u == source) return;
            level_[u] = -1;  // dead end for the rest of this phase
            path.pop_back();
            u = path.empty() ? source : arcs_[path.back()].to;
            ++next_[u];
        }
    }

    std::vector<Arc> arcs_;
    std::vector<std::vector<int>> out_;
    std::vector<int> level_;
    std::vector<std::size_t> next_;
};

// A statement's bytes in the program being made: its text with its line end
// for a text program, its stored size with its line end for a CAT file.
std::int64_t statementBytes(const Statement& s, ProgramForm form) {
    const TokenLine line = statementLine(s, form.setup);
    if (form.spelling == Spelling::Cat) return static_cast<std::int64_t>(storedSize(line) + kLineEndBytes);
    return static_cast<std::int64_t>(writtenSize(line, Spelling::Text));
}

// Each run weighs kPerStatement plus its bytes. A cover of k + 1 runs weighs
// at least (k + 1) kPerStatement, more than any cover of k runs, whose bytes
// together stay under kPerStatement: 2 x 127 x 63 runs at most, each under 30
// bytes. So the lightest cover has the fewest runs and, among those, the
// fewest bytes.
constexpr std::int64_t kPerStatement = 1 << 20;
static_assert(2 * kScreenColumns * kScreenRows * 30 < kPerStatement);

// The lightest cover: source -> row run (its weight), row run -> column run
// for each cell (unbounded), column run -> sink (its weight). A finite cut
// leaves no cell whose row run is on the source side and column run on the
// sink side; the cover is the row runs cut from the source and the column
// runs still reached from it.
void appendLightestCover(const RunGraph& g, ProgramForm form, std::vector<Statement>& out) {
    const int left = static_cast<int>(g.rowRuns.size());
    const int right = static_cast<int>(g.columnRuns.size());
    const int source = left + right, sink = source + 1;

    auto weight = [&](const Statement& s) { return kPerStatement + statementBytes(s, form); };

    MinCut cut(left + right + 2);
    std::int64_t unbounded = 1;
    for (int u = 0; u < left; ++u) {
        const std::int64_t w = weight(g.rowRuns[u]);
        unbounded += w;
        cut.addArc(source, u, w);
    }
    for (int v = 0; v < right; ++v) {
        const std::int64_t w = weight(g.columnRuns[v]);
        unbounded += w;
        cut.addArc(left + v, sink, w);
    }
    for (int u = 0; u < left; ++u)
        for (int e = g.first[u]; e < g.first[u + 1]; ++e)
            cut.addArc(u, left + g.columnRunOfEdge[e], unbounded);
    cut.run(source, sink);

    for (int u = 0; u < left; ++u)
        if (!cut.sourceSide(u)) out.push_back(g.rowRuns[u]);
    for (int v = 0; v < right; ++v)
        if (cut.sourceSide(left + v)) out.push_back(g.columnRuns[v]);
}

}  // namespace

std::vector<Statement> optimiseStatements(const ScreenGrid& grid, ProgramForm form) {
    std::vector<Statement> statements;
    for (const ColourCode colour : kColours)
        appendLightestCover(buildRunGraph(grid, colour), form, statements);
    auto order = [](const Statement& s) { return std::make_tuple(s.y1, s.x1, s.y2 > s.y1); };
    std::sort(statements.begin(), statements.end(),
              [&](const Statement& a, const Statement& b) { return order(a) < order(b); });
    return statements;
}

}  // namespace tavorin
