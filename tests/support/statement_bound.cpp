#include "statement_bound.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace tavorin::test {

namespace {

// Row runs are the left vertices and column runs the right ones; cell (x, y)
// of the colour joins the row run and the column run it lies in.
struct Bipartite {
    int right = 0;
    std::vector<std::vector<int>> edges;  // for each left vertex, its right ones
};

Bipartite runsOf(const ScreenGrid& grid, ColourCode colour) {
    auto on = [&](int x, int y) {
        return x >= 1 && x <= kScreenColumns && y >= 1 && y <= kScreenRows && grid[x][y] == colour;
    };
    std::vector<int> rowRun(kGridColumns * kGridRows, -1), columnRun(kGridColumns * kGridRows, -1);
    Bipartite b;
    int rows = 0;
    for (int y = 1; y <= kScreenRows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x)
            if (on(x, y)) rowRun[x * kGridRows + y] = on(x - 1, y) ? rowRun[(x - 1) * kGridRows + y] : rows++;
    for (int x = 1; x <= kScreenColumns; ++x)
        for (int y = 1; y <= kScreenRows; ++y)
            if (on(x, y))
                columnRun[x * kGridRows + y] = on(x, y - 1) ? columnRun[x * kGridRows + y - 1] : b.right++;
    b.edges.resize(rows);
    for (std::size_t cell = 0; cell < rowRun.size(); ++cell)
        if (rowRun[cell] >= 0) b.edges[rowRun[cell]].push_back(columnRun[cell]);
    return b;
}

// Hopcroft-Karp: shortest augmenting paths in phases. The depth-first search
// keeps its own stack, since a path may run through thousands of runs.
int maximumMatching(const Bipartite& g) {
    const int left = static_cast<int>(g.edges.size());
    constexpr int kUnreached = std::numeric_limits<int>::max();
    std::vector<int> matchOfLeft(left, -1), matchOfRight(g.right, -1);
    std::vector<int> level(left), queue, stack;
    std::vector<std::size_t> next(left);
    int matching = 0;
    for (;;) {
        queue.clear();
        for (int u = 0; u < left; ++u) {
            level[u] = matchOfLeft[u] < 0 ? 0 : kUnreached;
            if (matchOfLeft[u] < 0) queue.push_back(u);
        }
        bool freeRightReached = false;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const int u = queue[i];
            for (const int v : g.edges[u]) {
                const int w = matchOfRight[v];
                if (w < 0) {
                    freeRightReached = true;
                } else if (level[w] == kUnreached) {
                    level[w] = level[u] + 1;
                    queue.push_back(w);
                }
            }
        }
        if (!freeRightReached) return matching;

        std::fill(next.begin(), next.end(), 0);
        for (int root = 0; root < left; ++root) {
            if (matchOfLeft[root] >= 0) continue;
            stack.assign(1, root);
            while (!stack.empty()) {
                const int u = stack.back();
                if (next[u] == g.edges[u].size()) {  // no way on from u in this phase
                    level[u] = kUnreached;
                    stack.pop_back();
                    if (!stack.empty()) ++next[stack.back()];
                    continue;
                }
                const int v = g.edges[u][next[u]];
                const int w = matchOfRight[v];
                if (w < 0) {  // free: flip the path held on the stack
                    for (const int p : stack) {
                        const int pv = g.edges[p][next[p]];
                        matchOfLeft[p] = pv;
                        matchOfRight[pv] = p;
                    }
                    ++matching;
                    break;
                }
                if (level[w] == level[u] + 1)
                    stack.push_back(w);
                else
                    ++next[u];
            }
        }
    }
}

}  // namespace

int minimumStatementCount(const ScreenGrid& grid) {
    int count = 0;
    for (const ColourCode colour : {kBlue, kGreen, kOrange}) count += maximumMatching(runsOf(grid, colour));
    return count;
}

}  // namespace tavorin::test
