// Minimisation without derivatives (bracketing, Brent's method, line
// minimisation, Powell's direction set) and cubic splines. The two families
// of the minimiser share one implementation; they differ only in how the
// objective is called.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include <cmath>
#include <utility>

using utilities::WorkVector;

namespace {

const double kWorkTol = std::ldexp(1.0, -52);

TVectorD WorkPoint(int n) { return TVectorD(n, kWorkTol, false); }

double Sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// f is the line function of one abscissa.
template <class F> void Bracket(double &ax, double &bx, double &cx, double &fa, double &fb, double &fc, F f) {
  constexpr double kGold = 1.618034, kLimit = 5.0, kTiny = 1e-20;
  fa = f(ax);
  fb = f(bx);
  if (fb > fa) {
    std::swap(ax, bx);
    std::swap(fb, fa);
  }
  cx = bx + kGold * (bx - ax);
  fc = f(cx);
  while (fb > fc) {
    const double r = (bx - ax) * (fb - fc);
    const double q = (bx - cx) * (fb - fa);
    double u = bx - ((bx - cx) * q - (bx - ax) * r) / (2.0 * Sign(std::fmax(std::fabs(q - r), kTiny), q - r));
    const double ulim = bx + kLimit * (cx - bx);
    double fu;
    if ((bx - u) * (u - cx) > 0.0) {
      fu = f(u);
      if (fu < fc) {
        ax = bx;
        bx = u;
        fa = fb;
        fb = fu;
        return;
      }
      if (fu > fb) {
        cx = u;
        fc = fu;
        return;
      }
      u = cx + kGold * (cx - bx);
      fu = f(u);
    } else if ((cx - u) * (u - ulim) > 0.0) {
      fu = f(u);
      if (fu < fc) {
        bx = cx;
        cx = u;
        u = cx + kGold * (cx - bx);
        fb = fc;
        fc = fu;
        fu = f(u);
      }
    } else if ((u - ulim) * (ulim - cx) >= 0.0) {
      u = ulim;
      fu = f(u);
    } else {
      u = cx + kGold * (cx - bx);
      fu = f(u);
    }
    ax = bx;
    bx = cx;
    cx = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
}

template <class F> double BrentMin(double ax, double bx, double cx, double tol, double &xmin, F f) {
  constexpr int kMaxIterations = 100;
  constexpr double kCGold = 0.381966;
  double a = ax < cx ? ax : cx, b = ax > cx ? ax : cx;
  double x = bx, w = bx, v = bx;
  double fx = f(x), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iter = 1; iter <= kMaxIterations; ++iter) {
    const double xm = 0.5 * (a + b);
    const double tol1 = tol * std::fabs(x) + tol, tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
      xmin = x;
      return fx;
    }
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0)
        p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
        e = x >= xm ? a - x : b - x;
        d = kCGold * e;
      } else {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2)
          d = Sign(tol1, xm - x);
      }
    } else {
      e = x >= xm ? a - x : b - x;
      d = kCGold * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + Sign(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w;
      w = x;
      x = u;
      fv = fw;
      fw = fx;
      fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        w = u;
        fv = fw;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  MathUtils::nrerror("Too many iterations in brent");
}

// The objective at p + x xi.
template <class Obj> double LinePoint(double x, TVectorD &p, TVectorD &xi, Obj obj) {
  const int n = p.GetNrows();
  TVectorD xt = WorkPoint(n);
  for (int j = 0; j < n; ++j)
    xt[j] = p[j] + x * xi[j];
  return obj(xt);
}

// Line minimisation along xi with the given bracketing and Brent calls.
template <class Bracketer, class Minimiser>
void LineMin(TVectorD &p, TVectorD &xi, double &fret, Bracketer bracket, Minimiser minimise) {
  double ax = 0.0, xx = 1.0, bx = 0.0, fa = 0.0, fx = 0.0, fb = 0.0, xmin = 0.0;
  bracket(ax, xx, bx, fa, fx, fb);
  fret = minimise(ax, xx, bx, 0.005, xmin);
  const int n = p.GetNrows();
  for (int j = 0; j < n; ++j) {
    xi[j] *= xmin;
    p[j] += xi[j];
  }
}

template <class Obj, class Line>
void DirectionSet(TVectorD &p, TMatrixD &xi, double ftol, int &iter, double &fret, Obj obj, Line linmin) {
  constexpr int kMaxPasses = 200;
  const int n = p.GetNrows();
  TVectorD pt = WorkPoint(n), ptt = WorkPoint(n), xit = WorkPoint(n);
  fret = obj(p);
  for (int j = 0; j < n; ++j)
    pt[j] = p[j];
  for (iter = 0;; ++iter) {
    const double fp = fret;
    int ibig = 0;
    double del = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        xit[j] = xi[j][i];
      const double fptt = fret;
      linmin(p, xit, fret);
      if (fptt - fret > del) {
        del = fptt - fret;
        ibig = i + 1;
      }
    }
    if (2.0 * (fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret)) + 1e-20)
      return;
    if (iter == kMaxPasses)
      MathUtils::nrerror("powell exceeding maximum iterations.");
    for (int j = 0; j < n; ++j) {
      ptt[j] = 2.0 * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    const double fptt = obj(ptt);
    if (fptt < fp) {
      const double t = 2.0 * (fp - 2.0 * fret + fptt) * (fp - fret - del) * (fp - fret - del) -
                       del * (fp - fptt) * (fp - fptt);
      if (t < 0.0) {
        linmin(p, xit, fret);
        if (ibig >= 1)
          for (int j = 0; j < n; ++j)
            xi[j][ibig - 1] = xi[j][n - 1];
        for (int j = 0; j < n; ++j)
          xi[j][n - 1] = xit[j];
      }
    }
  }
}

} // namespace

// ---- With a user pointer

double MathUtils::F1dim(double x, TVectorD &p, TVectorD &xi, ObjectiveFunc func, void *user) {
  return LinePoint(x, p, xi, [&](TVectorD &v) { return func(v, user); });
}

void MathUtils::Mnbrak(double &ax, double &bx, double &cx, double &fa, double &fb, double &fc, TVectorD &p,
                       TVectorD &xi, ObjectiveFunc func, void *user) {
  Bracket(ax, bx, cx, fa, fb, fc, [&](double x) { return F1dim(x, p, xi, func, user); });
}

double MathUtils::Brent(double ax, double bx, double cx, double tol, double &xmin, TVectorD &p, TVectorD &xi,
                        ObjectiveFunc func, void *user) {
  return BrentMin(ax, bx, cx, tol, xmin, [&](double x) { return F1dim(x, p, xi, func, user); });
}

void MathUtils::Linmin(TVectorD &p, TVectorD &xi, double &fret, ObjectiveFunc func, void *user) {
  LineMin(
      p, xi, fret,
      [&](double &ax, double &xx, double &bx, double &fa, double &fx, double &fb) {
        Mnbrak(ax, xx, bx, fa, fx, fb, p, xi, func, user);
      },
      [&](double ax, double xx, double bx, double tol, double &xmin) {
        return Brent(ax, xx, bx, tol, xmin, p, xi, func, user);
      });
}

void MathUtils::Powell(TVectorD &p, TMatrixD &xi, double ftol, int &iter, double &fret, ObjectiveFunc func,
                       void *user) {
  DirectionSet(
      p, xi, ftol, iter, fret, [&](TVectorD &v) { return func(v, user); },
      [&](TVectorD &pp, TVectorD &dir, double &f) { Linmin(pp, dir, f, func, user); });
}

// ---- Objective of the point only

double MathUtils::f1dim(double x, TVectorD &p, TVectorD &xi, PlainObjectiveFunc func) {
  return LinePoint(x, p, xi, func);
}

void MathUtils::mnbrak(double &ax, double &bx, double &cx, double &fa, double &fb, double &fc, LineFunc f,
                       TVectorD &p, TVectorD &xi, PlainObjectiveFunc func) {
  Bracket(ax, bx, cx, fa, fb, fc, [&](double x) { return f(x, p, xi, func); });
}

double MathUtils::brent(double ax, double bx, double cx, double tol, double &xmin, LineFunc f, TVectorD &p,
                        TVectorD &xi, PlainObjectiveFunc func) {
  return BrentMin(ax, bx, cx, tol, xmin, [&](double x) { return f(x, p, xi, func); });
}

void MathUtils::linmin(TVectorD &p, TVectorD &xi, double &fret, PlainObjectiveFunc func) {
  LineMin(
      p, xi, fret,
      [&](double &ax, double &xx, double &bx, double &fa, double &fx, double &fb) {
        mnbrak(ax, xx, bx, fa, fx, fb, f1dim, p, xi, func);
      },
      [&](double ax, double xx, double bx, double tol, double &xmin) {
        return brent(ax, xx, bx, tol, xmin, f1dim, p, xi, func);
      });
}

void MathUtils::powell(TVectorD &p, TMatrixD &xi, double ftol, int &iter, double &fret,
                       PlainObjectiveFunc func) {
  DirectionSet(p, xi, ftol, iter, fret, func,
               [&](TVectorD &pp, TVectorD &dir, double &f) { linmin(pp, dir, f, func); });
}

// ---- Cubic splines

void MathUtils::spline(double *x, double *y, int n, double yp1, double ypn, double *y2) {
  WorkVector<double> u(1, n - 1);
  if (yp1 > 0.99e30) {
    y2[1] = u[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn, un;
  if (ypn > 0.99e30) {
    qn = un = 0.0;
  } else {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  for (int k = n - 1; k >= 1; --k)
    y2[k] = y2[k] * y2[k + 1] + u[k];
}

void MathUtils::splint(double *xa, double *ya, double *y2a, int n, double x, double *y) {
  int klo = 1, khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) >> 1;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const double h = xa[khi] - xa[klo];
  if (h == 0.0)
    nrerror("Bad xa input to routine splint");
  const double a = (xa[khi] - x) / h, b = (x - xa[klo]) / h;
  *y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
}
