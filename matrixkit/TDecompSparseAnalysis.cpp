// Sparse symmetric decomposition, analysis phase: minimum-degree ordering on
// the quotient graph, assembly tree with amalgamation, storage estimates.
//
// Everything lives in the caller's arrays, numbered from 1. The integer
// workspace holds the variables' and elements' lists from its start (each
// list is its length followed by its members) and two work columns of n
// entries at its end; ikeep and the auxiliary workspace hold the other
// per-variable columns until the analysis writes its results there.

#include "matrixkit/TDecompSparse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "matrixkit/TMathElementary.h"

namespace {

void PrintList(const char *title, const int *values, int count) {
  std::printf("%s", title);
  for (int i = 0; i < count; ++i)
    std::printf("%d ", values[i]);
  std::printf("\n");
}

// Degree lists: doubly linked, lst[v] < 0 marks the head of list -lst[v].
void DegreeRemove(int v, int *nxt, int *lst, int *ipd) {
  if (lst[v] > 0)
    nxt[lst[v]] = nxt[v];
  else
    ipd[-lst[v]] = nxt[v];
  if (nxt[v] > 0)
    lst[nxt[v]] = lst[v];
}

void DegreeInsert(int v, int deg, int *nxt, int *lst, int *ipd) {
  nxt[v] = ipd[deg];
  if (ipd[deg] > 0)
    lst[ipd[deg]] = v;
  lst[v] = -deg;
  ipd[deg] = v;
}

// Fills the lists of the off-diagonal entries with both indices in 1..n:
// ipe[v] holds the count of each list on entry and its start on return.
void FillLists(int n, int nz, const int *irn, const int *icn, const int *pos, int *iw, int *ipe, int &iwfr) {
  iwfr = 1;
  for (int i = 1; i <= n; ++i) {
    const int len = ipe[i];
    if (len > 0) {
      ipe[i] = iwfr;
      iw[iwfr] = 0;
      iwfr += len + 1;
    }
  }
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n || i == j)
      continue;
    if (!pos || pos[i] < pos[j])
      iw[ipe[i] + ++iw[ipe[i]]] = j;
    if (!pos || pos[j] < pos[i])
      iw[ipe[j] + ++iw[ipe[j]]] = i;
  }
}

// Removes repeated members of every list (marker per variable); packs the
// lists together again when any were found.
void RemoveDuplicates(int n, int *iw, int *ipe, int *mark, int &iwfr) {
  for (int i = 1; i <= n; ++i)
    mark[i] = 0;
  bool found = false;
  for (int i = 1; i <= n; ++i) {
    if (ipe[i] <= 0)
      continue;
    const int s = ipe[i], len = iw[s];
    int w = s;
    for (int r = s + 1; r <= s + len; ++r) {
      const int j = iw[r];
      if (mark[j] == i) {
        found = true;
        continue;
      }
      mark[j] = i;
      iw[++w] = j;
    }
    iw[s] = w - s;
  }
  if (!found)
    return;
  // The lists lie in increasing variable order, so moving each down is safe.
  int to = 1;
  for (int i = 1; i <= n; ++i) {
    if (ipe[i] <= 0)
      continue;
    const int s = ipe[i], len = iw[s];
    for (int r = 0; r <= len; ++r)
      iw[to + r] = iw[s + r];
    ipe[i] = to;
    to += len + 1;
  }
  iwfr = to;
}

void ReportIgnored(int k, int i, int j, const char *loc, const char *fmt, const int *icntl, int *info) {
  info[1] = 1;
  ++info[2];
  if (info[2] == 1 && icntl[2] > 0)
    TError::Warning(loc, fmt, 1, k, i, j);
}

// The given order must be a permutation: positions out of range or
// repeated get the free positions in increasing variable order. invp[p] is
// the variable at position p.
void RepairOrder(int n, int *pos, int *invp) {
  for (int p = 1; p <= n; ++p)
    invp[p] = 0;
  for (int v = 1; v <= n; ++v) {
    const int p = pos[v];
    if (p >= 1 && p <= n && invp[p] == 0)
      invp[p] = v;
    else
      pos[v] = 0;
  }
  for (int v = 1, p = 1; v <= n; ++v) {
    if (pos[v] != 0)
      continue;
    while (invp[p] != 0)
      ++p;
    invp[p] = v;
    pos[v] = p;
  }
}

} // namespace

void TDecompSparse::InitPivot(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayI &Aiw, TArrayI &Aikeep,
                              TArrayI &Aiw1, int &nsteps, int iflag, int *icntl, double *cntl, int *info,
                              double &ops) {
  for (int i = 1; i <= 15; ++i)
    info[i] = 0;
  const int liw = Aiw.GetSize() - 1;
  const bool diagnostics = icntl[3] >= 1 && icntl[2] >= 1;
  // The entry arrays must hold nz entries: shorter ones are read no further.
  const int nzIn = std::max(0, std::min(nz, std::min(Airn.GetSize(), Aicn.GetSize()) - 1));
  if (diagnostics) {
    TError::Info("TDecompSparse::InitPivot", "Start with n = %d  nz = %d  liw = %d  iflag = %d", n, nz, liw,
                 iflag);
    std::printf("matrix non-zeros:\n");
    const int shown = icntl[3] < 2 ? std::min(nzIn, 8) : nzIn;
    for (int k = 1; k <= shown; ++k)
      std::printf("%d %d ", Airn[k], Aicn[k]);
    std::printf("\n");
    if (iflag == 1)
      PrintList("", Aikeep.GetArray() + 1,
                std::min(Aikeep.GetSize() - 1, icntl[3] < 2 ? std::min(n, 10) : n));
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
      TError::Error("TDecompSparse::InitPivot",
                    "info[1]= %d; liw too small, must be increased from %d to at least %d", -3, liw, needed);
    return;
  }
  if (Aikeep.GetSize() < 3 * (n + 1))
    Aikeep.Set(3 * (n + 1));
  if (Aiw1.GetSize() < 2 * (n + 1))
    Aiw1.Set(2 * (n + 1));

  const int *irn = Airn.GetArray();
  const int *icn = Aicn.GetArray();
  int *iw = Aiw.GetArray();
  int *ikeep = Aikeep.GetArray();
  int *iw1 = Aiw1.GetArray();
  int *ipe = iw1;             // list starts, then parents (negated) and step front sizes
  int *nv = iw1 + n + 1;      // weights, then front sizes
  const int lw = liw - 2 * n; // the lists end here; two work columns follow
  int *colA = iw + lw;
  int *colB = iw + lw + n;
  int iwfr = 1;
  if (iflag != 1) {
    InitPivot_sub1(n, nzIn, irn, icn, iw, ipe, ikeep, iwfr, icntl, info);
    InitPivot_sub2(n, iw, lw, iwfr, ipe, nv, ikeep, ikeep + n + 1, ikeep + 2 * (n + 1), colA, colB,
                   std::max(icntl[4], 3), cntl[2], info);
  } else {
    RepairOrder(n, ikeep, ikeep + n + 1);
    InitPivot_sub3(n, nzIn, irn, icn, ikeep, iw, ipe, colA, iwfr, icntl, info);
    InitPivot_sub4(n, iw, lw, iwfr, ipe, nv, ikeep, ikeep + n + 1, ikeep + 2 * (n + 1), colA, colB, info);
  }
  if (info[1] < 0)
    return;
  InitPivot_sub5(n, ipe, nv, iw, ikeep, nsteps, icntl[5]);
  InitPivot_sub6(n, nzIn, irn, icn, ikeep, nsteps, ipe, iw, ops, info);

  if (diagnostics) {
    std::printf("Leaving with nsteps =%d info(1)=%d ops=%14.5e ierror=%d\n", nsteps, info[1], ops, info[2]);
    std::printf("nrltot=%d nirtot=%d nrlnec=%d nirnec=%d nrladu=%d niradu=%d ncmpa=%d\n", info[3], info[4],
                info[5], info[6], info[7], info[8], info[11]);
    const int shown = icntl[3] < 2 ? std::min(n, 9) : n;
    PrintList("ikeep[0][.]=\n", ikeep + 1, shown);
    PrintList("ikeep[2][.]=\n", ikeep + 2 * (n + 1) + 1, std::min(nsteps, shown));
    std::fflush(stdout);
  }
}

void TDecompSparse::InitPivot_sub1(int n, int nz, const int *irn, const int *icn, int *iw, int *ipe,
                                   int *mark, int &iwfr, const int *icntl, int *info) {
  for (int i = 1; i <= n; ++i)
    ipe[i] = 0;
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      ReportIgnored(k, i, j, "TDecompSparse::InitPivot_sub1",
                    "info[1]= %d; %d th non-zero (in row=%d and column=%d) ignored", icntl, info);
      continue;
    }
    if (i != j) {
      ++ipe[i];
      ++ipe[j];
    }
  }
  FillLists(n, nz, irn, icn, nullptr, iw, ipe, iwfr);
  RemoveDuplicates(n, iw, ipe, mark, iwfr);
}

void TDecompSparse::InitPivot_sub2a(int n, int *ipe, int *iw, int &iwfr, int *info) {
  ++info[11];
  // Each live list's length word is swapped for its owner (negated, so it
  // stands out from members and lengths), then the lists slide down.
  for (int i = 1; i <= n; ++i) {
    if (ipe[i] <= 0)
      continue;
    const int k = ipe[i];
    ipe[i] = iw[k];
    iw[k] = -i;
  }
  const int end = iwfr;
  int to = 1;
  for (int k = 1; k < end;) {
    if (iw[k] >= 0) {
      ++k;
      continue;
    }
    const int owner = -iw[k];
    const int len = ipe[owner];
    ipe[owner] = to;
    iw[to] = len;
    for (int r = 1; r <= len; ++r)
      iw[to + r] = iw[k + r];
    to += len + 1;
    k += len + 1;
  }
  iwfr = to;
}

// State of a variable or element in flag: > 0 a live variable (its tag),
// < -1 a live element (its tag negated), -1 gone (absorbed element, merged
// or eliminated variable), 0 merged into the dense set (stands for its
// representative). nv: weight; negated while the variable belongs to the
// element being formed; 0 once merged. ipe: start of the list, 0 without
// a list, minus the parent once absorbed or merged.
void TDecompSparse::InitPivot_sub2(int n, int *iw, int lw, int &iwfr, int *ipe, int *nv, int *flag, int *nxt,
                                   int *lst, int *ipd, int *buf, int tagStart, double fratio, int *info) {
  int nml = 0;    // eliminated weight
  int ndense = 0; // weight of the dense set
  int idense = 0; // its representative
  int mindeg = n;
  for (int i = 1; i <= n; ++i) {
    nv[i] = 1;
    flag[i] = tagStart;
    ipd[i] = 0;
  }
  for (int i = 1; i <= n; ++i) {
    if (ipe[i] <= 0) {
      ipe[i] = 0;
      flag[i] = -1;
      ++nml;
      continue;
    }
    const int deg = std::min(n, iw[ipe[i]] + 1);
    DegreeInsert(i, deg, nxt, lst, ipd);
    mindeg = std::min(mindeg, deg);
  }
  int tag = tagStart;
  auto nextTag = [&]() {
    if (tag <= 2) {
      for (int k = 1; k <= n; ++k) {
        if (flag[k] > 0)
          flag[k] = tagStart;
        else if (flag[k] < -1)
          flag[k] = -tagStart;
      }
      tag = tagStart - 1;
    } else {
      --tag;
    }
  };
  auto weightOf = [&](int x) { return std::abs(nv[x]); };

  while (nml + ndense + 1 < n) {
    int deg = mindeg;
    while (deg <= n && ipd[deg] == 0)
      ++deg;
    if (deg > n)
      break;
    mindeg = deg;
    const int me = ipd[deg];
    DegreeRemove(me, nxt, lst, ipd);
    nml += nv[me];
    flag[me] = -tagStart;

    // The new element: me's variables and those of the elements it absorbs.
    int k = 0, wme = 0;
    auto addVar = [&](int x) {
      if (flag[x] == 0)
        x = idense;
      if (x <= 0 || flag[x] <= 0 || nv[x] <= 0)
        return;
      buf[++k] = x;
      wme += nv[x];
      nv[x] = -nv[x];
    };
    if (ipe[me] > 0) {
      const int s = ipe[me];
      for (int r = s + 1; r <= s + iw[s]; ++r) {
        const int x = iw[r];
        if (flag[x] < -1) {
          const int es = ipe[x];
          if (es > 0)
            for (int q = es + 1; q <= es + iw[es]; ++q)
              addVar(iw[q]);
          ipe[x] = -me;
          flag[x] = -1;
        } else {
          addVar(x);
        }
      }
    }
    ipe[me] = 0;
    int ms = 0;
    if (k > 0) {
      if (iwfr + k > lw)
        InitPivot_sub2a(n, ipe, iw, iwfr, info);
      ms = iwfr;
      ipe[me] = ms;
      iw[ms] = k;
      for (int r = 1; r <= k; ++r)
        iw[ms + r] = buf[r];
      iwfr += k + 1;
    }
    nv[me] += wme;
    const int limit = TMath::Nint((n - nml) * fratio);

    for (int r = 1; r <= k; ++r) {
      const int v = iw[ms + r];
      if (v == idense || nv[v] == 0)
        continue;
      DegreeRemove(v, nxt, lst, ipd);
      nextTag();
      int vdeg = wme;
      // Rebuild v's list in place: drop absorbed elements, repeated entries
      // and variables the new element covers; count the rest.
      const int s = ipe[v];
      const int len = iw[s];
      int c = 0;
      for (int q = s + 1; q <= s + len; ++q) {
        int x = iw[q];
        if (flag[x] == -1)
          continue;
        if (flag[x] < -1) {
          if (x == me || flag[x] == -tag)
            continue;
          flag[x] = -tag;
          const int es = ipe[x];
          if (es > 0)
            for (int p = es + 1; p <= es + iw[es]; ++p) {
              int y = iw[p];
              if (flag[y] == 0)
                y = idense;
              if (y > 0 && flag[y] > 0 && nv[y] > 0 && flag[y] != tag) {
                flag[y] = tag;
                vdeg += nv[y];
              }
            }
          iw[s + 1 + c++] = x;
          continue;
        }
        if (flag[x] == 0)
          x = idense;
        if (x <= 0 || nv[x] <= 0 || flag[x] == tag)
          continue;
        flag[x] = tag;
        vdeg += nv[x];
        iw[s + 1 + c++] = x;
      }
      // The new element goes first: it takes the place of what was dropped.
      if (c < len) {
        if (c > 0)
          iw[s + 1 + c] = iw[s + 1];
        iw[s + 1] = me;
        iw[s] = c + 1;
      } else {
        // Nothing was dropped: the list moves to the free end, one longer.
        for (int q = 1; q <= c; ++q)
          buf[q] = iw[s + q];
        ipe[v] = 0;
        if (iwfr + c + 1 > lw)
          InitPivot_sub2a(n, ipe, iw, iwfr, info);
        ms = ipe[me];
        if (iwfr + c + 1 > lw) {
          // Cannot happen: one entry always gives way to the new element.
          info[1] = -3;
          info[2] = iwfr + c + 1 + 2 * n;
          return;
        }
        const int ns = iwfr;
        iw[ns] = c + 1;
        iw[ns + 1] = me;
        for (int q = 1; q <= c; ++q)
          iw[ns + 1 + q] = buf[q];
        ipe[v] = ns;
        iwfr += c + 2;
      }
      vdeg = std::min(vdeg, n);

      if (vdeg >= limit) {
        ndense += weightOf(v);
        if (idense == 0) {
          idense = v;
          ipe[v] = 0;
        } else {
          const int w = weightOf(idense) + weightOf(v);
          nv[idense] = nv[idense] < 0 ? -w : w;
          nv[v] = 0;
          flag[v] = 0;
          ipe[v] = -idense;
        }
        continue;
      }
      // Variables inserted at the head of this degree during this
      // elimination whose other neighbours v reaches too are merged into v.
      for (int w = ipd[vdeg]; w > 0;) {
        const int wnext = nxt[w];
        const int ws = ipe[w];
        if (ws <= 0 || iw[ws] < 1 || iw[ws + 1] != me)
          break;
        bool same = true;
        for (int q = ws + 2; q <= ws + iw[ws] && same; ++q) {
          int x = iw[q];
          if (flag[x] == 0)
            x = idense;
          same = flag[x] == tag || flag[x] == -tag || flag[x] == -1 || (flag[x] > 0 && nv[x] < 0);
        }
        if (same) {
          DegreeRemove(w, nxt, lst, ipd);
          nv[v] = -(weightOf(v) + weightOf(w));
          nv[w] = 0;
          flag[w] = -1;
          ipe[w] = -v;
        }
        w = wnext;
      }
      DegreeInsert(v, vdeg, nxt, lst, ipd);
      mindeg = std::min(mindeg, vdeg);
    }
    for (int r = 1; r <= k; ++r) {
      const int x = iw[ms + r];
      if (nv[x] < 0)
        nv[x] = -nv[x];
    }
  }

  // What is left joins the dense set, eliminated last as one root.
  for (int deg = 1; deg <= n; ++deg)
    for (int w = ipd[deg]; w > 0;) {
      const int wnext = nxt[w];
      if (idense == 0) {
        idense = w;
        ipe[w] = 0;
      } else {
        nv[idense] += nv[w];
        nv[w] = 0;
        flag[w] = 0;
        ipe[w] = -idense;
      }
      w = wnext;
    }
  // Elements still alive are coupled to the dense set only.
  for (int i = 1; i <= n; ++i)
    if (flag[i] < -1 && ipe[i] > 0)
      ipe[i] = idense > 0 ? -idense : 0;
}

void TDecompSparse::InitPivot_sub3(int n, int nz, const int *irn, const int *icn, const int *pos, int *iw,
                                   int *ipe, int *mark, int &iwfr, const int *icntl, int *info) {
  for (int i = 1; i <= n; ++i)
    ipe[i] = 0;
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      ReportIgnored(k, i, j, "TDecompSparse::InitPivot_sub3",
                    "info[1]= %d; %d 'th non-zero (in row %d and column %d) ignored", icntl, info);
      continue;
    }
    if (i != j)
      ++ipe[pos[i] < pos[j] ? i : j];
  }
  int longest = 0;
  for (int i = 1; i <= n; ++i)
    longest = std::max(longest, ipe[i]);
  FillLists(n, nz, irn, icn, pos, iw, ipe, iwfr);
  if (longest >= icntl[4])
    RemoveDuplicates(n, iw, ipe, mark, iwfr);
}

void TDecompSparse::InitPivot_sub4(int n, int *iw, int lw, int &iwfr, int *ipe, int *nv, int *pos, int *invp,
                                   int *childHead, int *childNext, int *buf, int *info) {
  for (int i = 1; i <= n; ++i)
    childHead[i] = 0;

  for (int p = 1; p <= n; ++p) {
    const int v = invp[p];
    int k = 0;
    // Members are marked by negating their position while gathered.
    auto add = [&](int x) {
      if (x == v || pos[x] < 0)
        return;
      pos[x] = -pos[x];
      buf[++k] = x;
    };
    if (ipe[v] > 0) {
      const int s = ipe[v];
      for (int r = s + 1; r <= s + iw[s]; ++r)
        add(iw[r]);
    }
    for (int c = childHead[v]; c > 0; c = childNext[c]) {
      const int s = ipe[c];
      if (s > 0)
        for (int r = s + 1; r <= s + iw[s]; ++r)
          add(iw[r]);
      ipe[c] = -v;
    }
    ipe[v] = 0;
    nv[v] = k + 1;
    if (k == 0)
      continue;
    int parent = buf[1];
    for (int r = 2; r <= k; ++r)
      if (-pos[buf[r]] < -pos[parent])
        parent = buf[r];
    childNext[v] = childHead[parent];
    childHead[parent] = v;
    if (iwfr + k > lw)
      InitPivot_sub2a(n, ipe, iw, iwfr, info);
    ipe[v] = iwfr;
    iw[iwfr] = k;
    for (int r = 1; r <= k; ++r) {
      iw[iwfr + r] = buf[r];
      pos[buf[r]] = -pos[buf[r]];
    }
    iwfr += k + 1;
  }
}

void TDecompSparse::InitPivot_sub5(int n, int *ipe, const int *nv, int *iw, int *ikeep, int &nsteps,
                                   int minElim) {
  int *first = iw;         // first[p]: head of p's list (children, then merged)
  int *next = iw + n;      // next[v]: the following entry of its parent's list
  int *stack = iw + 2 * n; // depth-first path
  int *nchild = ikeep;     // until the node is visited; then its position
  int *ne = ikeep + n + 1;
  int *na = ikeep + 2 * (n + 1);
  int *nd = ipe; // the parents are read into the lists first
  for (int i = 1; i <= n; ++i) {
    first[i] = 0;
    nchild[i] = 0;
  }
  int roots = 0;
  for (int v = 1; v <= n; ++v)
    if (ipe[v] < 0 && nv[v] == 0) {
      const int p = -ipe[v];
      next[v] = first[p];
      first[p] = v;
    }
  for (int v = 1; v <= n; ++v) {
    if (ipe[v] < 0 && nv[v] > 0) {
      const int p = -ipe[v];
      next[v] = first[p];
      first[p] = v;
      ++nchild[p];
    } else if (ipe[v] == 0) {
      next[v] = roots;
      roots = v;
    }
  }
  int position = 0, steps = 0, elim = 0;
  for (int root = roots; root > 0; root = next[root]) {
    int depth = 0;
    stack[++depth] = root;
    while (depth > 0) {
      const int p = stack[depth];
      const int c = first[p];
      if (c > 0) {
        first[p] = next[c];
        stack[++depth] = c;
        continue;
      }
      --depth;
      ++elim;
      const int children = nchild[p];
      nchild[p] = ++position;
      if (nv[p] <= 0)
        continue;
      // A principal variable closes the step.
      const int front = nv[p];
      if (steps > 0) {
        const int s = steps;
        const bool chain = children == 1 && nd[s] - ne[s] == front;
        const bool small = children >= 2 && ne[s] < minElim && elim < minElim;
        if (chain || small) {
          na[s] += children - 1;
          nd[s] = front + ne[s];
          ne[s] += elim;
          elim = 0;
          continue;
        }
      }
      ++steps;
      ne[steps] = elim;
      nd[steps] = front;
      na[steps] = children;
      elim = 0;
    }
  }
  nsteps = steps;
}

void TDecompSparse::InitPivot_sub6(int n, int nz, const int *irn, const int *icn, const int *ikeep,
                                   int nsteps, const int *nd, int *iw, double &ops, int *info) {
  const int *ne = ikeep + n + 1;
  const int *na = ikeep + 2 * (n + 1);
  int *c = iw;              // c[1..n]
  int *genReal = iw + n;    // generated-element stack: real sizes
  int *genInt = iw + 2 * n; // and integer sizes
  for (int p = 1; p <= n; ++p)
    c[p] = 1;
  long long f = n;
  for (int k = 1; k <= nz; ++k) {
    const int i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n || i == j)
      continue;
    ++c[std::min(ikeep[i], ikeep[j])];
    ++f;
  }
  long long nrow = f, rl = 0, irl = 1, sr = 0, si = 0;
  long long gtot = f, htot = f, ltot = f, vtot = f;
  int top = 0;
  ops = 0.0;
  int pos = 1;
  for (int s = 1; s <= nsteps; ++s) {
    const long long NE = ne[s], ND = nd[s], NA = na[s];
    long long front = ND * (ND + 1) / 2;
    if (NA > 0 && top > 0)
      front += 1 - genReal[top];
    ltot = std::max(ltot, f + si + irl + ND + 2);
    htot = std::max(htot, nrow + si + irl + ND + 2);
    long long nrowNext = nrow;
    for (int p = 0; p < NE && pos + p <= n; ++p)
      nrowNext -= c[pos + p];
    pos += static_cast<int>(NE);
    const long long srBefore = sr;
    for (long long k = 0; k < NA && top > 0; ++k, --top) {
      sr -= genReal[top];
      si -= genInt[top];
    }
    irl += ND + 1 + (NE != 1 ? 1 : 0);
    if (s != nsteps && ND != NE && top < n) {
      ++top;
      genReal[top] = static_cast<int>((ND - NE) * (ND - NE + 1) / 2);
      genInt[top] = static_cast<int>(ND - NE + 1);
      sr += genReal[top];
      si += genInt[top];
      htot = std::max(htot, si + irl + nrowNext);
      ltot = std::max(ltot, si + irl + f);
    }
    vtot = std::max(vtot, rl + nrow + srBefore + front);
    gtot = std::max(gtot, rl + srBefore + front + f);
    rl += NE * (2 * ND - NE + 1) / 2;
    const double dne = static_cast<double>(NE), dnd = static_cast<double>(ND);
    ops += 0.5 * ((dnd + 1) * dnd * dne - (2 * dnd + 1) * dne * (dne + 1) * 0.5 +
                  dne * (dne + 1) * (2 * dne + 1) / 6);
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
}
