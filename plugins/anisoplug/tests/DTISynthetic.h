#pragma once
// Synthetic tensor series: gradient schemes, tensors of chosen eigenvalues in
// random orientations, their signals, and an independent double-precision
// least-squares tensor fit of the same log ratios.

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <vector>

namespace dti_test {

// Six directions for the direct inverse, or n spread over a half sphere.
inline std::vector<Eigen::Vector3d> Scheme(int n) {
  std::vector<Eigen::Vector3d> g;
  if (n == 6) {
    const double s[6][3] = {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, 1, -1}, {1, 1, 0}, {-1, 1, 0}};
    for (const auto &v : s)
      g.push_back(Eigen::Vector3d(v[0], v[1], v[2]).normalized());
    return g;
  }
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1 - (i + 0.5) / n; // upper half only
    const double r = std::sqrt(1 - z * z);
    g.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
  }
  return g;
}

struct Tensor {
  Eigen::Vector3d lambda; // descending
  Eigen::Matrix3d R;      // column c: eigenvector of lambda[c]
  Eigen::Matrix3d D() const { return R * lambda.asDiagonal() * R.transpose(); }
  double MD() const { return lambda.sum() / 3; }
  double FA() const {
    const Eigen::Vector3d &l = lambda;
    return std::sqrt(0.5) *
           std::sqrt((l[0] - l[1]) * (l[0] - l[1]) + (l[1] - l[2]) * (l[1] - l[2]) +
                     (l[0] - l[2]) * (l[0] - l[2])) /
           l.norm();
  }
};

inline Eigen::Matrix3d RandomRotation(std::mt19937 &rng) {
  std::normal_distribution<double> n;
  Eigen::Quaterniond q(n(rng), n(rng), n(rng), n(rng));
  return q.normalized().toRotationMatrix();
}

// Angle in degrees between two axes (sign does not matter).
inline double AxisAngle(const Eigen::Vector3d &a, const Eigen::Vector3d &b) {
  return std::acos(std::min(1.0, std::fabs(a.normalized().dot(b.normalized())))) * 180 / M_PI;
}

struct Fit {
  Eigen::Vector3d lambda;
  Eigen::Vector3d e1;
  double FA, MD;
};

// Least squares of -ln(S/S0)/b over the b-matrix, then the eigen-analysis.
inline Fit ReferenceFit(const std::vector<Eigen::Vector3d> &g, const std::vector<double> &s, double s0,
                        double b) {
  const int n = static_cast<int>(g.size());
  Eigen::MatrixXd B(n, 6);
  Eigen::VectorXd y(n);
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d &v = g[i];
    B.row(i) << v[0] * v[0], v[1] * v[1], v[2] * v[2], 2 * v[0] * v[1], 2 * v[0] * v[2], 2 * v[1] * v[2];
    y[i] = -std::log(s[i] / s0) / b;
  }
  const Eigen::VectorXd d = B.colPivHouseholderQr().solve(y);
  Eigen::Matrix3d D;
  D << d[0], d[3], d[4], d[3], d[1], d[5], d[4], d[5], d[2];
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(D);
  Fit f;
  f.lambda = es.eigenvalues().reverse();
  f.e1 = es.eigenvectors().col(2);
  Tensor t{f.lambda, Eigen::Matrix3d::Identity()};
  f.FA = t.FA();
  f.MD = t.MD();
  return f;
}

} // namespace dti_test
