// Sparse symmetric decomposition: multifrontal factorisation with 1x1 and
// 2x2 pivots, and the forward and backward substitution over its blocks.

#include "matrixkit/TDecompSparse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A dense symmetric front (both triangles kept) over its variables.
struct Front {
  int l = 0;
  std::vector<int> vars;
  std::vector<double> a;
  double &at(int i, int j) { return a[static_cast<size_t>(i) * l + j]; }
  void Swap(int i, int j) {
    if (i == j)
      return;
    std::swap(vars[i], vars[j]);
    for (int k = 0; k < l; ++k)
      std::swap(at(i, k), at(j, k));
    for (int k = 0; k < l; ++k)
      std::swap(at(k, i), at(k, j));
  }
};

struct Generated {
  std::vector<int> vars;
  std::vector<double> a; // vars.size() squared, both triangles
};

struct Block {
  int ncols = 0, npiv = 0;
  std::vector<int> vars;   // first variable of each 2x2 pivot negated
  std::vector<double> rows; // pivot rows, packed from their diagonal
};

// 1x1 elimination at position t: reciprocal on the diagonal, negated
// multipliers in the rest of the pivot row, Schur update of the remainder.
void Eliminate1x1(Front &fr, int t, int *info) {
  const double d = fr.at(t, t);
  const double inv = 1.0 / d;
  if (inv < 0)
    ++info[15];
  std::vector<double> m(fr.l, 0.0);
  for (int k = t + 1; k < fr.l; ++k)
    m[k] = -fr.at(t, k) * inv;
  for (int k = t + 1; k < fr.l; ++k)
    for (int j = t + 1; j < fr.l; ++j)
      fr.at(k, j) += m[k] * fr.at(t, j);
  fr.at(t, t) = inv;
  for (int k = t + 1; k < fr.l; ++k) {
    fr.at(t, k) = m[k];
    fr.at(k, t) = m[k];
  }
}

void Eliminate2x2(Front &fr, int t, int *info) {
  const int t1 = t + 1;
  const double a = fr.at(t, t), b = fr.at(t, t1), c = fr.at(t1, t1);
  const double det = a * c - b * b;
  const double ipp = c / det, ipq = -b / det, iqq = a / det;
  std::vector<double> mp(fr.l, 0.0), mq(fr.l, 0.0);
  for (int k = t1 + 1; k < fr.l; ++k) {
    mp[k] = -(ipp * fr.at(t, k) + ipq * fr.at(t1, k));
    mq[k] = -(ipq * fr.at(t, k) + iqq * fr.at(t1, k));
  }
  for (int k = t1 + 1; k < fr.l; ++k)
    for (int j = t1 + 1; j < fr.l; ++j)
      fr.at(k, j) += mp[k] * fr.at(t, j) + mq[k] * fr.at(t1, j);
  fr.at(t, t) = ipp;
  fr.at(t, t1) = fr.at(t1, t) = ipq;
  fr.at(t1, t1) = iqq;
  for (int k = t1 + 1; k < fr.l; ++k) {
    fr.at(t, k) = fr.at(k, t) = mp[k];
    fr.at(t1, k) = fr.at(k, t1) = mq[k];
  }
  ++info[14];
  if (det < 0)
    info[15] += 1;
  else if (c < 0)
    info[15] += 2;
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

void TDecompSparse::Factor(int n, int nz, TArrayI &Airn, TArrayI &Aicn, TArrayD &Aa, TArrayI &Aiw, TArrayI &Aikeep,
                           int nsteps, int &maxfrt, TArrayI &Aiw1, int *icntl, double *cntl, int *info) {
  (void)Aiw1;
  info[1] = 0;
  info[2] = 0;
  for (int i = 9; i <= 15; ++i)
    info[i] = 0;
  const int la = Aa.GetSize() - 1;
  const int liw = Aiw.GetSize() - 1;
  const bool diagnostics = icntl[3] > 0 && icntl[2] > 0;
  if (diagnostics) {
    std::printf("entering Factor with n=%d nz=%d la=%d liw=%d nsteps=%d u=%10.2e\n", n, nz, la, liw, nsteps, cntl[1]);
    std::printf("matrix non-zeros:\n");
    const int shown = icntl[3] < 2 ? std::min(nz, 6) : nz;
    for (int k = 1; k <= shown; ++k)
      std::printf("%16.3e %d %d ", Aa[k], Airn[k], Aicn[k]);
    std::printf("\n");
  }
  auto report = [&]() {
    if (icntl[1] <= 0 || info[1] >= 0)
      return;
    const char *loc = "TDecompSparse::Factor";
    switch (info[1]) {
    case -7:
      TError::Error(loc, "info[1]= %d; nsteps is out of range", -7);
      break;
    case -6:
      TError::Error(loc, "info[1]= %d; change in sign of pivot encountered when factoring allegedly definite matrix",
                    -6);
      break;
    case -5:
      TError::Error(loc, "info[1]= %d; zero pivot at stage %d zero pivot at stage", -5, info[2]);
      break;
    case -4:
      TError::Error(loc, "info[1]= %d; la too small, must be increased from %d to at least %d", -4, la, info[2]);
      break;
    case -3:
      TError::Error(loc, "info[1]= %d; liw too small, must be increased from %d to at least %d", -3, liw, info[2]);
      break;
    case -2:
      TError::Error(loc, "info[1]= %d; value of nz out of range ... =%d", -2, nz);
      break;
    case -1:
      TError::Error(loc, "info[1]= %d; value of n out of range ... =%d", -1, n);
      break;
    }
  };
  if (n < 1 || n > icntl[4]) {
    info[1] = -1;
  } else if (nz < 0) {
    info[1] = -2;
  } else if (liw < nz) {
    info[1] = -3;
    info[2] = nz;
  } else if (la < nz + n) {
    info[1] = -4;
    info[2] = nz + n;
  } else if (nsteps < 1 || nsteps > n) {
    info[1] = -7;
  }
  if (info[1] < 0) {
    report();
    return;
  }

  // Entries into pivot rows: a diagonal entry adds to its variable, an
  // off-diagonal one belongs to whichever variable is pivoted first.
  std::vector<int> posOf(n + 1), varAt(n + 1);
  for (int v = 1; v <= n; ++v) {
    posOf[v] = Aikeep[v];
    if (posOf[v] >= 1 && posOf[v] <= n)
      varAt[posOf[v]] = v;
  }
  std::vector<double> diag(n + 1, 0.0);
  std::vector<std::vector<std::pair<int, double>>> rows(n + 1);
  int offDiagonal = 0;
  for (int k = 1; k <= nz; ++k) {
    const int i = Airn[k], j = Aicn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      info[1] = 1;
      ++info[2];
      if (info[2] == 1 && icntl[2] > 0)
        TError::Warning("TDecompSparse::Factor_sub1", "info[1]= %d; %d 'th non-zero (in row %d and column %d) ignored",
                        1, k, i, j);
      continue;
    }
    if (i == j) {
      diag[i] += Aa[k];
    } else {
      const int owner = posOf[i] < posOf[j] ? i : j;
      rows[owner].push_back({owner == i ? j : i, Aa[k]});
      ++offDiagonal;
    }
  }
  if (liw < n + offDiagonal) {
    info[1] = -3;
    info[2] = n + offDiagonal;
    report();
    return;
  }
  if (la < 2 * n + offDiagonal) {
    info[1] = -4;
    info[2] = 2 * n + offDiagonal;
    report();
    return;
  }

  double u = std::min(cntl[1], 0.5);
  u = std::max(u, -0.5);
  const double zero = cntl[3];

  std::vector<Generated> stack;
  std::vector<Block> blocks;
  std::vector<int> loc(n + 1, -1);
  int pos = 1;
  int totalPivots = 0;
  int expectedSign = 0;
  int signWarnings = 0;
  bool stopped = false;
  maxfrt = 0;
  for (int s = 1; s <= nsteps && !stopped; ++s) {
    const int ne = Aikeep[(n + 1) + s];
    const int na = Aikeep[2 * (n + 1) + s];
    const int lastDue = pos + ne; // positions below this are fully summed here

    // The front's variables: children's generated elements, the step's own
    // pivots and the variables of their rows of A, ordered by pivot position.
    std::vector<int> vars;
    const int nChildren = std::min<int>(na, static_cast<int>(stack.size()));
    for (int c = 0; c < nChildren; ++c)
      for (int v : stack[stack.size() - 1 - c].vars)
        vars.push_back(v);
    for (int p = pos; p < lastDue && p <= n; ++p) {
      const int v = varAt[p];
      vars.push_back(v);
      for (const auto &e : rows[v])
        vars.push_back(e.first);
    }
    std::sort(vars.begin(), vars.end(), [&](int x, int y) { return posOf[x] < posOf[y]; });
    vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
    Front fr;
    fr.l = static_cast<int>(vars.size());
    fr.vars = vars;
    fr.a.assign(static_cast<size_t>(fr.l) * fr.l, 0.0);
    maxfrt = std::max(maxfrt, fr.l);
    for (int i = 0; i < fr.l; ++i)
      loc[fr.vars[i]] = i;
    for (int c = 0; c < nChildren; ++c) {
      const Generated &g = stack.back();
      const int m = static_cast<int>(g.vars.size());
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          fr.at(loc[g.vars[i]], loc[g.vars[j]]) += g.a[static_cast<size_t>(i) * m + j];
      stack.pop_back();
    }
    for (int p = pos; p < lastDue && p <= n; ++p) {
      const int v = varAt[p];
      fr.at(loc[v], loc[v]) += diag[v];
      for (const auto &e : rows[v]) {
        fr.at(loc[v], loc[e.first]) += e.second;
        fr.at(loc[e.first], loc[v]) += e.second;
      }
    }
    int nfs = 0;
    while (nfs < fr.l && posOf[fr.vars[nfs]] < lastDue)
      ++nfs;

    int npiv = 0;
    std::vector<bool> firstOfPair(fr.l, false);
    if (u > 0) {
      bool took = true;
      for (int pass = 0; took && npiv < nfs && pass < nfs; ++pass) {
        took = false;
        const std::vector<int> candidates(fr.vars.begin() + npiv, fr.vars.begin() + nfs);
        for (int cv : candidates) {
          int p = npiv;
          while (p < nfs && fr.vars[p] != cv)
            ++p;
          if (p >= nfs)
            continue; // taken meanwhile as the partner of a 2x2 pivot
          double amax = 0.0;
          int q = -1;
          for (int k = p + 1; k < nfs; ++k)
            if (std::fabs(fr.at(p, k)) > amax) {
              amax = std::fabs(fr.at(p, k));
              q = k;
            }
          double rmax = amax;
          for (int k = nfs; k < fr.l; ++k)
            rmax = std::max(rmax, std::fabs(fr.at(p, k)));
          for (int k = npiv; k < p; ++k)
            rmax = std::max(rmax, std::fabs(fr.at(k, p)));
          const double app = fr.at(p, p);
          if (std::fabs(app) > std::max(zero, u * rmax)) {
            fr.Swap(p, npiv);
            Eliminate1x1(fr, npiv, info);
            ++npiv;
            took = true;
            continue;
          }
          if (q < 0 || !(amax > zero))
            continue;
          const double aqq = fr.at(q, q);
          const double det = app * aqq - amax * amax;
          const double thresh = std::fabs(det) / (u * std::max(std::fabs(app) + amax, std::fabs(aqq) + amax));
          bool ok = thresh > rmax;
          for (int k = npiv; k < fr.l && ok; ++k)
            if (k != p && k != q && !(thresh > std::fabs(fr.at(q, k))))
              ok = false;
          if (!ok)
            continue;
          fr.Swap(p, npiv);
          if (q == npiv)
            q = p;
          fr.Swap(q, npiv + 1);
          Eliminate2x2(fr, npiv, info);
          firstOfPair[npiv] = true;
          npiv += 2;
          took = true;
        }
      }
    } else {
      for (int t = npiv; t < nfs; ++t) {
        const double piv = fr.at(t, t);
        if (!(std::fabs(piv) > zero)) {
          info[1] = -5;
          info[2] = totalPivots + npiv + 1;
          stopped = true;
          break;
        }
        if (expectedSign == 0 && totalPivots + npiv == 0) {
          expectedSign = Sign(piv);
        } else if (Sign(piv) != expectedSign) {
          if (info[1] != 2) {
            info[1] = 2;
            info[2] = 1;
          } else {
            ++info[2];
          }
          if (signWarnings < 10 && icntl[2] > 0) {
            ++signWarnings;
            TError::Warning("TDecompSparse::Factor_sub2", "info[1]= %d; pivot %d has different sign from the previous one",
                            2, totalPivots + npiv + 1);
          }
          expectedSign = -expectedSign;
        }
        if (Sign(piv) == expectedSign || u == 0) {
          Eliminate1x1(fr, t, info);
          ++npiv;
        } else {
          info[1] = -6;
          info[2] = totalPivots + npiv + 1;
          stopped = true;
          break;
        }
      }
    }
    if (stopped)
      break;

    if (npiv > 0) {
      Block blk;
      blk.ncols = fr.l;
      blk.npiv = npiv;
      blk.vars = fr.vars;
      for (int r = 0; r < fr.l; ++r)
        if (firstOfPair[r])
          blk.vars[r] = -blk.vars[r];
      for (int r = 0; r < npiv; ++r)
        for (int k = r; k < fr.l; ++k)
          blk.rows.push_back(fr.at(r, k));
      blocks.push_back(std::move(blk));
    }
    if (s != nsteps) {
      Generated g;
      const int m = fr.l - npiv;
      g.vars.assign(fr.vars.begin() + npiv, fr.vars.end());
      g.a.resize(static_cast<size_t>(m) * m);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
          g.a[static_cast<size_t>(i) * m + j] = fr.at(npiv + i, npiv + j);
      stack.push_back(std::move(g));
    }
    for (int v : fr.vars)
      loc[v] = -1;
    totalPivots += npiv;
    pos = lastDue;
  }

  if (stopped) {
    // Nothing of a stopped factorisation may be solved with.
    if (liw >= 1)
      Aiw[1] = 0;
    report();
    return;
  }

  long long reals = 0, ints = 1;
  bool anyPair = false;
  for (const Block &b : blocks) {
    reals += static_cast<long long>(b.rows.size());
    ints += 1 + (b.npiv > 1 ? 1 : 0) + b.ncols;
    for (int v : b.vars)
      anyPair = anyPair || v < 0;
  }
  if (ints > liw) {
    info[1] = -3;
    info[2] = static_cast<int>(ints);
    report();
    return;
  }
  if (reals > la) {
    info[1] = -4;
    info[2] = static_cast<int>(reals);
    report();
    return;
  }
  int ip = 2;
  int ap = 1;
  for (const Block &b : blocks) {
    if (b.npiv == 1) {
      Aiw[ip++] = -b.ncols;
    } else {
      Aiw[ip++] = b.ncols;
      Aiw[ip++] = b.npiv;
    }
    for (int v : b.vars)
      Aiw[ip++] = v;
    for (double x : b.rows)
      Aa[ap++] = x;
  }
  const int nblocks = static_cast<int>(blocks.size());
  Aiw[1] = anyPair ? -nblocks : nblocks;
  info[9] = static_cast<int>(reals);
  info[10] = static_cast<int>(ints);
  if (totalPivots != n) {
    info[1] = 3;
    info[2] = totalPivots;
    if (icntl[2] > 0)
      TError::Warning("TDecompSparse::Factor", "info[1]= %d; matrix is singular. rank=%d", 3, info[2]);
  }
  if (diagnostics) {
    TError::Info("TDecompSparse::Factor",
                 "leaving Factor with maxfrt=%d info[1]=%d nrlbdu=%d nirbdu=%d ncmpbr=%d ncmpbi=%d ntwo=%d ierror=%d",
                 maxfrt, info[1], info[9], info[10], info[12], info[13], info[14], info[2]);
    int shownBlocks = icntl[3] < 2 ? std::min(nblocks, 1) : nblocks;
    for (int bi = 0; bi < shownBlocks; ++bi) {
      const Block &b = blocks[bi];
      TError::Info("TDecompSparse::Factor", "block pivot =%d nrows =%d ncols =%d", bi + 1, b.npiv, b.ncols);
      std::printf(" column indices =\n");
      for (int v : b.vars)
        std::printf("%d ", v);
      std::printf("\n real entries .. each row starts on a new line\n");
      size_t k = 0;
      for (int r = 0; r < b.npiv; ++r) {
        for (int j = r; j < b.ncols; ++j)
          std::printf("%13.4e ", b.rows[k++]);
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  }
}

void TDecompSparse::Solve(int n, TArrayD &Aa, TArrayI &Aiw, TArrayD &Aw, int maxfrt, TVectorD &b, TArrayI &Aiw1,
                          int nsteps, int *icntl, int *info) {
  (void)Aw;
  (void)Aiw1;
  std::vector<double> x(n + 1, 0.0);
  double *bp = b.GetMatrixArray();
  for (int i = 1; i <= n; ++i)
    x[i] = bp[i - 1];
  info[1] = 0;
  const bool diagnostics = icntl[3] >= 1 && icntl[2] >= 1;
  if (diagnostics) {
    std::printf("nentering Solve with n=%d la=%d liw=%d maxfrt=%d nsteps=%d", n, Aa.GetSize() - 1,
                Aiw.GetSize() - 1, maxfrt, nsteps);
    std::printf("\nrhs =\n");
    for (int i = 1; i <= (icntl[3] < 2 ? std::min(n, 10) : n); ++i)
      std::printf("%13.3e ", x[i]);
    std::printf("\n");
  }
  const int nblocks = Aiw.GetSize() > 1 ? std::abs(Aiw[1]) : 0;
  if (nblocks == 0) {
    std::fill(x.begin(), x.end(), 0.0);
  } else {
    // One pivot: its block's variables and the start of its packed row(s).
    struct Pivot {
      const int *vars;
      int ncols, r, ap, ap2; // ap2 >= 0 for a 2x2 pivot
    };
    std::vector<Pivot> pivots;
    int ip = 2, ap = 1;
    for (int blk = 0; blk < nblocks; ++blk) {
      int ncols = Aiw[ip++];
      int npiv = 1;
      if (ncols < 0)
        ncols = -ncols;
      else
        npiv = Aiw[ip++];
      const int *vars = Aiw.GetArray() + ip;
      ip += ncols;
      for (int r = 0; r < npiv;) {
        if (vars[r] < 0 && r + 1 < npiv) {
          pivots.push_back({vars, ncols, r, ap, ap + (ncols - r)});
          ap += (ncols - r) + (ncols - r - 1);
          r += 2;
        } else {
          pivots.push_back({vars, ncols, r, ap, -1});
          ap += ncols - r;
          ++r;
        }
      }
    }
    const double *a = Aa.GetArray();
    auto var = [](const int *vars, int k) { return std::abs(vars[k]); };
    for (const Pivot &p : pivots) {
      if (p.ap2 < 0) {
        const double yp = x[var(p.vars, p.r)];
        for (int k = p.r + 1; k < p.ncols; ++k)
          x[var(p.vars, k)] += a[p.ap + k - p.r] * yp;
      } else {
        const double yp = x[var(p.vars, p.r)], yq = x[var(p.vars, p.r + 1)];
        for (int k = p.r + 2; k < p.ncols; ++k)
          x[var(p.vars, k)] += a[p.ap + k - p.r] * yp + a[p.ap2 + k - p.r - 1] * yq;
      }
    }
    for (auto it = pivots.rbegin(); it != pivots.rend(); ++it) {
      const Pivot &p = *it;
      if (p.ap2 < 0) {
        double sum = a[p.ap] * x[var(p.vars, p.r)];
        for (int k = p.r + 1; k < p.ncols; ++k)
          sum += a[p.ap + k - p.r] * x[var(p.vars, k)];
        x[var(p.vars, p.r)] = sum;
      } else {
        const int vp = var(p.vars, p.r), vq = var(p.vars, p.r + 1);
        double sp = a[p.ap] * x[vp] + a[p.ap + 1] * x[vq];
        double sq = a[p.ap + 1] * x[vp] + a[p.ap2] * x[vq];
        for (int k = p.r + 2; k < p.ncols; ++k) {
          sp += a[p.ap + k - p.r] * x[var(p.vars, k)];
          sq += a[p.ap2 + k - p.r - 1] * x[var(p.vars, k)];
        }
        x[vp] = sp;
        x[vq] = sq;
      }
    }
  }
  if (diagnostics) {
    std::printf("leaving Solve with:\n");
    std::printf("rhs =\n");
    for (int i = 1; i <= n; ++i)
      std::printf("%13.3e ", x[i]);
    std::printf("\n");
    std::fflush(stdout);
  }
  for (int i = 1; i <= n; ++i)
    bp[i - 1] = x[i];
}
