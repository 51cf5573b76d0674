// Sparse symmetric decomposition, analysis phase: minimum-degree ordering,
// assembly tree with amalgamation of chains, and the storage estimates.

#include "matrixkit/TDecompSparse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

struct EliminationResult {
  std::vector<int> order;               // variables in elimination order
  std::vector<std::vector<int>> reach;  // neighbours of each variable when it was eliminated
};

// Eliminates the variables of the graph one by one, either by minimum degree
// (ties to the lower variable number) or in the given order; every
// elimination joins the eliminated variable's neighbours into a clique. A
// variable whose degree reaches `denseRatio` times the number of variables
// left joins the dense set, which is eliminated last.
EliminationResult Eliminate(int n, std::vector<std::set<int>> &adj, const std::vector<int> *given,
                            double denseRatio) {
  EliminationResult res;
  res.reach.assign(n + 1, {});
  std::vector<bool> dense(n + 1, false);
  std::set<std::pair<int, int>> byDegree;
  if (!given)
    for (int v = 1; v <= n; ++v)
      byDegree.insert({static_cast<int>(adj[v].size()) + 1, v});
  int denseCount = 0;
  std::vector<int> denseOrder;
  auto eliminate = [&](int v) {
    res.order.push_back(v);
    std::vector<int> nb(adj[v].begin(), adj[v].end());
    res.reach[v] = nb;
    for (int u : nb) {
      const bool listed = !given && !dense[u] && byDegree.erase({static_cast<int>(adj[u].size()) + 1, u}) > 0;
      adj[u].erase(v);
      for (int w : nb)
        if (w != u)
          adj[u].insert(w);
      if (listed)
        byDegree.insert({static_cast<int>(adj[u].size()) + 1, u});
    }
    adj[v].clear();
  };
  if (given) {
    for (int v : *given)
      eliminate(v);
    return res;
  }
  while (!byDegree.empty() && static_cast<int>(res.order.size()) + denseCount + 1 < n) {
    const int v = byDegree.begin()->second;
    byDegree.erase(byDegree.begin());
    eliminate(v);
    const long long limit = std::llround((n - static_cast<double>(res.order.size())) * denseRatio);
    for (int u : res.reach[v]) {
      const int degree = static_cast<int>(adj[u].size()) + 1;
      if (!dense[u] && degree >= limit && byDegree.erase({degree, u}) > 0) {
        dense[u] = true;
        denseOrder.push_back(u);
        ++denseCount;
      }
    }
  }
  // What is left joins the dense set, eliminated last: the variables merged
  // into it first, then the dense ones, the first of them at the very end.
  std::vector<int> rest;
  for (const auto &entry : byDegree)
    rest.push_back(entry.second);
  std::sort(rest.begin(), rest.end());
  for (size_t i = 1; i < denseOrder.size(); ++i)
    rest.push_back(denseOrder[i]);
  if (!denseOrder.empty())
    rest.push_back(denseOrder[0]);
  for (int v : rest)
    eliminate(v);
  return res;
}

void PrintList(const char *title, const int *values, int count) {
  std::printf("%s", title);
  for (int i = 0; i < count; ++i)
    std::printf("%d ", values[i]);
  std::printf("\n");
}

} // namespace

void TDecompSparse::InitPivot(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayI &Aiw, TArrayI &Aikeep,
                              TArrayI &Aiw1, int &nsteps, int iflag, int *icntl, double *cntl, int *info,
                              double &ops) {
  (void)Aiw1;
  for (int i = 1; i <= 15; ++i)
    info[i] = 0;
  const int liw = Aiw.GetSize() - 1;
  const bool diagnostics = icntl[3] >= 1 && icntl[2] >= 1;
  if (diagnostics) {
    TError::Info("TDecompSparse::InitPivot", "Start with n = %d  nz = %d  liw = %d  iflag = %d", n, nz, liw, iflag);
    std::printf("matrix non-zeros:\n");
    const int shown = icntl[3] < 2 ? std::min(nz, 8) : nz;
    for (int k = 1; k <= shown; ++k)
      std::printf("%d %d ", Airn[k], Aicn[k]);
    std::printf("\n");
    if (iflag == 1)
      PrintList("", Aikeep.GetArray() + 1, icntl[3] < 2 ? std::min(n, 10) : n);
  }
  if (n < 1 || n > icntl[4]) {
    info[1] = -1;
    if (icntl[1] > 0)
      TError::Error("TDecompSparse::InitPivot", "info[1]= %d; value of n out of range ... = %d", -1, n);
    return;
  }
  if (nz < 0) {
    info[1] = -2;
    if (icntl[1] > 0)
      TError::Error("TDecompSparse::InitPivot", "info[1]= %d; value of nz out of range .. = %d", -2, nz);
    return;
  }
  const int needed = (iflag == 1) ? nz + 3 * n + 1 : 2 * nz + 3 * n + 1;
  if (liw < needed) {
    info[1] = -3;
    info[2] = needed;
    if (icntl[1] > 0)
      TError::Error("TDecompSparse::InitPivot", "info[1]= %d; liw too small, must be increased from %d to at least %d",
                    -3, liw, needed);
    return;
  }

  // The graph of A + A^T without its diagonal; entries outside 1..n are ignored.
  std::vector<std::set<int>> adj(n + 1);
  for (int k = 1; k <= nz; ++k) {
    const int i = Airn[k], j = Aicn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      info[1] = 1;
      ++info[2];
      if (info[2] == 1 && icntl[2] > 0)
        TError::Warning(iflag == 1 ? "TDecompSparse::InitPivot_sub3" : "TDecompSparse::InitPivot_sub1",
                        iflag == 1 ? "info[1]= %d; %d 'th non-zero (in row %d and column %d) ignored"
                                   : "info[1]= %d; %d th non-zero (in row=%d and column=%d) ignored",
                        1, k, i, j);
      continue;
    }
    if (i == j)
      continue;
    adj[i].insert(j);
    adj[j].insert(i);
  }

  std::vector<int> given;
  if (iflag == 1) {
    given.assign(n, 0);
    for (int v = 1; v <= n; ++v) {
      const int p = Aikeep[v];
      if (p >= 1 && p <= n)
        given[p - 1] = v;
    }
  }
  const EliminationResult elim = Eliminate(n, adj, iflag == 1 ? &given : nullptr, cntl[2]);

  // Elimination tree: the parent is the neighbour eliminated next.
  std::vector<int> when(n + 1, 0);
  for (int s = 0; s < n; ++s)
    when[elim.order[s]] = s;
  std::vector<int> parent(n + 1, 0), front(n + 1, 1);
  std::vector<std::vector<int>> children(n + 1);
  for (int v = 1; v <= n; ++v) {
    front[v] = static_cast<int>(elim.reach[v].size()) + 1;
    int best = 0;
    for (int u : elim.reach[v])
      if (best == 0 || when[u] < when[best])
        best = u;
    parent[v] = best;
    if (best)
      children[best].push_back(v);
  }
  for (auto &c : children)
    std::sort(c.rbegin(), c.rend());

  // Post-order, roots and children highest-numbered first.
  std::vector<int> post;
  post.reserve(n);
  std::vector<std::pair<int, size_t>> stack;
  for (int root = n; root >= 1; --root) {
    if (parent[root])
      continue;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto &top = stack.back();
      if (top.second < children[top.first].size()) {
        const int c = children[top.first][top.second++];
        stack.push_back({c, 0});
      } else {
        post.push_back(top.first);
        stack.pop_back();
      }
    }
  }

  // Steps: a node whose single child's front shrinks exactly to its own is
  // merged into that child's step.
  struct Step {
    int ne, nd, na;
  };
  std::vector<Step> steps;
  for (int idx = 0; idx < n; ++idx) {
    const int v = post[idx];
    Aikeep[v] = idx + 1;
    const int na = static_cast<int>(children[v].size());
    Step st{1, front[v], na};
    if (!steps.empty()) {
      Step &prev = steps.back();
      const bool chain = na == 1 && prev.nd - prev.ne == st.nd;
      const bool small = na >= 2 && prev.ne < icntl[5] && st.ne < icntl[5];
      if (chain || small) {
        prev.na += na - 1;
        prev.nd = st.nd + prev.ne;
        prev.ne += st.ne;
        continue;
      }
    }
    steps.push_back(st);
  }
  nsteps = static_cast<int>(steps.size());
  for (int s = 1; s <= nsteps; ++s) {
    Aikeep[(n + 1) + s] = steps[s - 1].ne;
    Aikeep[2 * (n + 1) + s] = steps[s - 1].na;
  }

  // Storage estimates and operation count.
  std::vector<int> c(n + 1, 1);
  int f = n;
  for (int k = 1; k <= nz; ++k) {
    const int i = Airn[k], j = Aicn[k];
    if (i < 1 || i > n || j < 1 || j > n || i == j)
      continue;
    ++c[std::min(Aikeep[i], Aikeep[j])];
    ++f;
  }
  long long nrow = f, rl = 0, irl = 1, sr = 0, si = 0;
  long long gtot = f, htot = f, ltot = f, vtot = f;
  std::vector<std::pair<long long, long long>> gen;
  ops = 0.0;
  int pos = 1;
  for (int s = 0; s < nsteps; ++s) {
    const long long ne = steps[s].ne, nd = steps[s].nd, na = steps[s].na;
    long long frontSize = nd * (nd + 1) / 2;
    if (na > 0 && !gen.empty())
      frontSize += 1 - gen.back().first;
    ltot = std::max(ltot, f + si + irl + nd + 2);
    htot = std::max(htot, nrow + si + irl + nd + 2);
    long long nrowNext = nrow;
    for (int p = 0; p < ne; ++p)
      nrowNext -= c[pos + p];
    pos += static_cast<int>(ne);
    const long long srBefore = sr;
    for (long long k = 0; k < na && !gen.empty(); ++k) {
      sr -= gen.back().first;
      si -= gen.back().second;
      gen.pop_back();
    }
    irl += nd + 1 + (ne != 1 ? 1 : 0);
    if (s != nsteps - 1 && nd != ne) {
      gen.push_back({(nd - ne) * (nd - ne + 1) / 2, nd - ne + 1});
      sr += gen.back().first;
      si += gen.back().second;
      htot = std::max(htot, si + irl + nrowNext);
      ltot = std::max(ltot, si + irl + f);
    }
    vtot = std::max(vtot, rl + nrow + srBefore + frontSize);
    gtot = std::max(gtot, rl + srBefore + frontSize + f);
    rl += ne * (2 * nd - ne + 1) / 2;
    const double dne = static_cast<double>(ne), dnd = static_cast<double>(nd);
    ops += 0.5 * ((dnd + 1) * dnd * dne - (2 * dnd + 1) * dne * (dne + 1) * 0.5 + dne * (dne + 1) * (2 * dne + 1) / 6);
    nrow = nrowNext;
  }
  const long long base = n + std::max<long long>(nz, f);
  const long long nrltot = std::max(gtot, base);
  const long long nirtot = std::max<long long>(ltot, nz);
  info[3] = static_cast<int>(nrltot);
  info[4] = static_cast<int>(nirtot);
  info[5] = static_cast<int>(std::min(nrltot, std::max(base, vtot)));
  info[6] = static_cast<int>(std::min(nirtot, std::max<long long>(nz, htot)));
  info[7] = static_cast<int>(rl);
  info[8] = static_cast<int>(irl);

  if (diagnostics) {
    std::printf("Leaving with nsteps =%d info(1)=%d ops=%14.5e ierror=%d\n", nsteps, info[1], ops, info[2]);
    std::printf("nrltot=%d nirtot=%d nrlnec=%d nirnec=%d nrladu=%d niradu=%d ncmpa=%d\n", info[3], info[4], info[5],
                info[6], info[7], info[8], info[11]);
    const int shown = icntl[3] < 2 ? std::min(n, 9) : n;
    PrintList("ikeep[0][.]=\n", Aikeep.GetArray() + 1, shown);
    PrintList("ikeep[2][.]=\n", Aikeep.GetArray() + 2 * (n + 1) + 1, std::min(nsteps, shown));
    std::fflush(stdout);
  }
}
