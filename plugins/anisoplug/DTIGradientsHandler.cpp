/*
 * Builds and serves the table that assigns a gradient direction to each image of a slice. Init
 * clears the table, fills it from the image headers or from a user file, and then has
 * UpdateTableInfo detect repeated passes. A null entry is an image without diffusion weighting,
 * while an excluded one holds 100 in its three components. The entries and readDirections run in
 * parallel by image index, so whatever adds to one must add to the other. Directions are stored in
 * the frame they were given in; rotation and then transformation are applied only when a caller
 * asks for image coordinates.
 */
#include "plugins/anisoplug/DTIGradientsHandler.h"

#include "matrixkit/TMatrixD.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/GradConfigRules.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

DTIGradientsHandler *gInstance = nullptr;

// Largest difference per component at which two values count as equal, used both for finding
// repeated directions and for recognising the zero and 100 markers.
constexpr float kSame = 1e-4f;

// to becomes a copy of the 3 x 3 matrix from, when from holds one.
void CopyMatrix3(utilities::WorkMatrix<float> &to, const utilities::WorkMatrix<float> &from) {
  if (!from)
    return;
  to.allocate(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      to[i][j] = from[i][j];
}
void SetIdentity(float **m) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      m[i][j] = i == j ? 1.0f : 0.0f;
}
void SetDiagonal(float **m, float d1, float d2, float d3) {
  SetIdentity(m);
  m[1][1] = d1;
  m[2][2] = d2;
  m[3][3] = d3;
}

bool AllNear(const float *v, float target) {
  return std::fabs(v[0] - target) <= kSame && std::fabs(v[1] - target) <= kSame &&
         std::fabs(v[2] - target) <= kSame;
}

// The images of one slice as the domain orders them.
ImageList *SliceImages(WinDomainInterface *domain) {
  if (!domain)
    return nullptr;
  // The order by dynamic scan is preferred; the echo time order serves only when the first list is
  // null.
  ImageList *list = domain->getDynScanSortImageArray();
  return list ? list : domain->getTeSortImageArray();
}

std::string LowerManufacturer(WinDomainInterface *domain) {
  nImage *image = domain ? domain->getCurrentImage() : nullptr;
  ImagePar *par = image ? image->GetImageParameters() : nullptr;
  return par && par->manufacturer ? plat::LowerCase(*par->manufacturer) : std::string();
}

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Warning", text); }

// A matrix index of a "TransfMatrix" key; anything but 1, 2 or 3 is refused
// as the bad number it is, so no element outside the matrix is written.
int MatrixIndex(const std::string &key, std::size_t pos) {
  // A position past the end yields an empty string instead of an exception from substr, so a key
  // that is cut short is judged as a number like any other.
  const std::string digit = pos < key.size() ? key.substr(pos, 1) : std::string();
  const int i = plat::StrToInt(digit);
  if (i < 1 || i > 3)
    throw plat::EConvertError("'" + digit + "' is not a valid integer value");
  return i;
}

} // namespace

DTIGradientsHandler *DTIGradientsHandler::GetInstance() {
  if (!gInstance)
    gInstance = new DTIGradientsHandler();
  return gInstance;
}

void DTIGradientsHandler::deleteInstance() {
  delete gInstance;
  // Cleared so that the next GetInstance builds a fresh handler; pointers handed out earlier are
  // invalid from here on.
  gInstance = nullptr;
}

DTIGradientsHandler::DTIGradientsHandler() = default;

DTIGradientsHandler::DTIGradientsHandler(const DTIGradientsHandler &other)
    : readDirections(other.readDirections), configurationName(other.configurationName), bValue(other.bValue),
      numberOfDirections(other.numberOfDirections), numberOfbZeroImages(other.numberOfbZeroImages),
      numberOfRepetitions(other.numberOfRepetitions), canAverage(other.canAverage),
      rotateToSlice(other.rotateToSlice), domain(other.domain), vendor(other.vendor) {
  // Entries are cloned one by one because they are owned by unique_ptr, and null ones stay null to
  // keep their meaning. The repeat links are indices, not pointers, so they hold in the copy as
  // well. The domain pointer is shared with the source.
  entries.reserve(other.entries.size());
  for (const Entry &e : other.entries)
    entries.push_back(e ? std::make_unique<std::array<float, 4>>(*e) : nullptr);
  CopyMatrix3(transformation, other.transformation);
  CopyMatrix3(rotation, other.rotation);
}

DTIGradientsHandler::~DTIGradientsHandler() = default;

void DTIGradientsHandler::Init(WinDomainInterface *d) {
  domain = d;
  nImage *image = d ? d->getCurrentImage() : nullptr;
  ImagePar *par = image ? image->GetImageParameters() : nullptr;
  if (par && par->manufacturer) {
    const std::string m = plat::LowerCase(*par->manufacturer);
    // Codes are 0 for GE, 1 for Siemens, 2 for Philips and 3 for others. "ge" is tested last
    // because two letters are easily part of another word, such as "image".
    if (m.find("philips") != std::string::npos)
      vendor = 2;
    else if (m.find("siemens") != std::string::npos)
      vendor = 1;
    else if (m.find("ge") != std::string::npos)
      vendor = 0;
    else
      vendor = 3;
  }
  ResetTable();
  // The switch decides which source is tried first; the other is the fallback. Both functions
  // return false before they add an entry, so the second one starts from an empty table.
  if (DTIAttrib::GetInstance()->DTIConfigOverrideHeader) {
    if (!CheckForUserConfigs())
      ExtractFromHeader();
  } else if (!ExtractFromHeader()) {
    CheckForUserConfigs();
  }
  UpdateTableInfo();
}

bool DTIGradientsHandler::HasValidConfig(WinDomainInterface *d) const {
  // A table counts only for the domain it was built from, and a b value of 0 makes it invalid even
  // if a configuration name is set.
  return d == domain && configurationName != "Not specified" && bValue != 0;
}

void DTIGradientsHandler::ResetTable() {
  entries.clear();
  readDirections.clear();
  bValue = 0;
  numberOfDirections = 0;
  numberOfbZeroImages = 0;
  numberOfRepetitions = 0;
  canAverage = false;
  configurationName = "Not specified";
}

// Returns -1 for an index outside the table, 0 for an image without weighting, 2 for an excluded
// one and 1 for a direction. out is written only in the last case, so callers must check the
// result before reading it.
int DTIGradientsHandler::GetDirection(int index, float *out) const {
  if (index < 0 || index >= GetNumberOfEntries())
    return -1;
  const Entry &e = entries[index];
  if (!e)
    return 0;
  if (IsExcluded(*e))
    return 2;
  out[0] = (*e)[0];
  out[1] = (*e)[1];
  out[2] = (*e)[2];
  return 1;
}

int DTIGradientsHandler::GetTransformedDirection(int index, float *out) const {
  const int kind = GetDirection(index, out);
  // Only kind 1 has filled out; for the other kinds the caller's values must not be transformed.
  if (kind == 1)
    TransformVectorToImageSystem(out);
  return kind;
}

int DTIGradientsHandler::GetNextRepeatedEntry(int index) const {
  if (index < 0 || index >= GetNumberOfEntries() || !entries[index])
    return -1;
  // The fourth component is the index of the next entry with the same direction, or -1 at the end
  // of the chain.
  return static_cast<int>((*entries[index])[3]);
}

void DTIGradientsHandler::AddDirection(float *v) {
  // Changes the caller's array. Its length must not be zero, which both callers ensure by testing
  // for the zero vector first.
  NormalizeVector(v);
  const float next = static_cast<float>(entries.size());
  // Only an entry whose link is still open can match, so each chain grows at its end. The same
  // direction at 1, 7 and 13 gives the links 1 to 7 and 7 to 13, with 13 left at -1. An opposite
  // direction is not a repeat.
  for (Entry &e : entries)
    if (e && (*e)[3] < 0 && std::fabs((*e)[0] - v[0]) <= kSame && std::fabs((*e)[1] - v[1]) <= kSame &&
        std::fabs((*e)[2] - v[2]) <= kSame)
      (*e)[3] = next;
  entries.push_back(std::make_unique<std::array<float, 4>>(std::array<float, 4>{v[0], v[1], v[2], -1.0f}));
  readDirections.push_back({v[0], v[1], v[2]});
  ++numberOfDirections;
}

void DTIGradientsHandler::AddbZero() {
  entries.emplace_back();
  // The zero triple is a placeholder that keeps the indices of both lists equal.
  readDirections.push_back({0, 0, 0});
  ++numberOfbZeroImages;
}

void DTIGradientsHandler::AddDummy() {
  // No unit vector has components of 100, so AddDirection never links a real direction to this
  // entry. It raises neither the direction count nor the count of unweighted images.
  entries.push_back(
      std::make_unique<std::array<float, 4>>(std::array<float, 4>{100.0f, 100.0f, 100.0f, -1.0f}));
  readDirections.push_back({100, 100, 100});
}

// Counts repeats along the chain of the first non-null entry. Take two unweighted images and six
// directions measured three times: the chain 2, 8, 14 gives 2 repetitions, 18 is divisible by 3,
// and numberOfDirections becomes 6. Run it once per filled table, since a further call would
// divide the reduced count again where it is divisible.
void DTIGradientsHandler::UpdateTableInfo() {
  numberOfRepetitions = 0;
  auto first = std::find_if(entries.begin(), entries.end(), [](const Entry &e) { return e != nullptr; });
  if (first != entries.end()) {
    float link = (**first)[3];
    // Zero can end the loop as well as -1, because a link points to a later entry and is therefore
    // at least 1.
    while (link > 0) {
      const int i = static_cast<int>(link);
      if (i >= GetNumberOfEntries() || !entries[i])
        break;
      ++numberOfRepetitions;
      link = (*entries[i])[3];
    }
  }
  // If the count does not divide evenly, at least one pass is incomplete: 17 directions with 2
  // repetitions leave a remainder of 2, so the full count stays and averaging is off.
  if (numberOfRepetitions > 0 && numberOfDirections % (numberOfRepetitions + 1) == 0) {
    numberOfDirections /= numberOfRepetitions + 1;
    canAverage = true;
  } else {
    canAverage = false;
  }
}

void DTIGradientsHandler::NormalizeVector(float *v) {
  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector would give 0 / 0, which is NaN
  // in each component.
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i)
    v[i] /= length;
}

void DTIGradientsHandler::ExtractVectorFromString(const std::string &text, float *out) {
  std::string parts[3];
  std::size_t comma = text.find(',');
  // When there is no comma, substr receives npos and takes the whole text; the remaining parts
  // stay empty and are left to StrToFloat. Anything after a second comma belongs to the third
  // part.
  parts[0] = text.substr(0, comma);
  std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  comma = rest.find(',');
  parts[1] = rest.substr(0, comma);
  parts[2] = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(plat::StrToFloat(plat::Trim(parts[i])));
}

std::string DTIGradientsHandler::ConvertVectorToString(const float *v) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    // Five significant digits first, then four decimals.
    const double five = std::strtod(plat::Format("%.4e", static_cast<double>(v[i])).c_str(), nullptr);
    std::string part = plat::Format("%.4f", five);
    // A small negative value such as -0.00001 rounds to a signed zero; dropping the sign gives
    // zero a single spelling.
    if (part == "-0.0000")
      part = "0.0000";
    text += (i ? ", " : "") + part;
  }
  return text;
}

void DTIGradientsHandler::TransformVectorToImageSystem(float *v) const {
  // Works on a copy because each output component needs all three inputs. Rotation is applied
  // first and transformation second, and swapping them generally gives another vector. Matrices
  // are indexed from 1, vectors from 0. A matrix that was never allocated is skipped.
  float w[3] = {v[0], v[1], v[2]};
  if (rotation)
    for (int i = 0; i < 3; ++i)
      w[i] = rotation[i + 1][1] * v[0] + rotation[i + 1][2] * v[1] + rotation[i + 1][3] * v[2];
  if (transformation) {
    for (int i = 0; i < 3; ++i)
      v[i] =
          transformation[i + 1][1] * w[0] + transformation[i + 1][2] * w[1] + transformation[i + 1][3] * w[2];
  } else {
    v[0] = w[0];
    v[1] = w[1];
    v[2] = w[2];
  }
}

void DTIGradientsHandler::TransformVectorToImageSystem(std::string &text) const {
  float v[3];
  // The result passes through ConvertVectorToString, so it keeps four decimals and loses precision
  // compared with the float version.
  ExtractVectorFromString(text, v);
  TransformVectorToImageSystem(v);
  text = ConvertVectorToString(v);
}

void DTIGradientsHandler::InitTransformationMatrix() {
  // Storage is allocated only once, while the reset to identity happens on each call.
  if (!transformation)
    transformation.allocate(3, 3);
  SetIdentity(transformation.get());
}

void DTIGradientsHandler::InitRotationMatrix() {
  if (!rotation)
    rotation.allocate(3, 3);
  SetIdentity(rotation.get());
  rotateToSlice = false;
}

void DTIGradientsHandler::SetupRotationMatrix() {
  InitRotationMatrix();
  // Has to follow InitRotationMatrix, which clears the flag.
  rotateToSlice = true;
  float **geometry = domain ? domain->getImageGeometry_M() : nullptr;
  if (!geometry)
    return; // no geometry: the directions stay in the frame they were given in
  utilities::WorkMatrix<float> m(1, 4, 1, 4), s(1, 4, 1, 4), q(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      m[i][j] = geometry[i][j];
      s[i][j] = 0.0f;
    }
  // Drops the translation, since a direction has no position. The product with s then divides the
  // first three columns by the voxel sizes, which must not be zero.
  m[1][4] = m[2][4] = m[3][4] = 0.0f;
  s[1][1] = 1.0f / domain->getImageGeometry_xdim();
  s[2][2] = 1.0f / domain->getImageGeometry_ydim();
  s[3][3] = 1.0f / domain->getImageGeometry_zdim();
  s[4][4] = 1.0f;
  MathUtils::MMult(m.get(), m.get(), s.get(), 4);
  MathUtils::InvertMatrix(q.get(), m.get(), 4);
  const utilities::WorkMatrix<float> &r = rotation;
  // Only the first two rows are taken from the inverse. The third is their cross product, which
  // makes the result right-handed even where the slice axis points the other way: rows (1, 0, 0)
  // and (0, 1, 0) always give (0, 0, 1).
  for (int j = 1; j <= 3; ++j) {
    r[1][j] = q[1][j];
    r[2][j] = q[2][j];
  }
  r[3][1] = r[1][2] * r[2][3] - r[2][2] * r[1][3];
  r[3][2] = -(r[1][1] * r[2][3] - r[2][1] * r[1][3]);
  r[3][3] = r[1][1] * r[2][2] - r[2][1] * r[1][2];
}

void DTIGradientsHandler::SetTransformationMatrix(float **m) {
  InitTransformationMatrix();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      transformation[i][j] = m[i][j];
}

float **DTIGradientsHandler::GetTransformationMatrix() {
  if (!transformation)
    InitTransformationMatrix();
  // The pointer gives direct access to the handler's own matrix, so writing through it changes
  // later transformations. CheckForUserConfigs sets single elements this way.
  return transformation.get();
}

void DTIGradientsHandler::SetVendorDefaultTransformation() {
  bool rotate = false;
  float **t = GetTransformationMatrix();
  switch (vendor) {
  case 1:
    GetSiemensTransformation(0, rotate, t);
    break;
  case 0:
    GetGETransformation(0, rotate, t);
    break;
  case 2:
    GetPhilipsTransformation(true, 0, rotate, t, 0, 0);
    break;
  // Other vendors keep the matrix they have, which after ExtractFromHeader is the identity.
  default:
    break;
  }
  // Without the rotate flag the rotation matrix is left as it stands, so callers wanting no
  // rotation must reset it beforehand, as ExtractFromHeader does.
  if (rotate)
    SetupRotationMatrix();
}

void DTIGradientsHandler::GetSiemensTransformation(int, bool &rotate, float **t) {
  SetIdentity(t);
  rotate = true;
}

void DTIGradientsHandler::GetGETransformation(int, bool &rotate, float **t) {
  // Only the third component changes sign: (0.6, 0, 0.8) becomes (0.6, 0, -0.8).
  SetDiagonal(t, 1, 1, -1);
  rotate = false;
}

void DTIGradientsHandler::GetDefaultTransformation(bool &rotate, float **t) {
  SetIdentity(t);
  rotate = false;
}

void DTIGradientsHandler::GetPhilipsTransformation(bool overplus, int, bool &rotate, float **t, int fatShift,
                                                   int foldOver) const {
  // With overplus set, fat shift and fold-over have no influence, because the slice rotation does
  // the work.
  if (overplus) {
    SetIdentity(t);
    rotate = true;
    return;
  }
  rotate = false;
  // Per orientation (0 sagittal, 1 axial, 2 coronal) and fold-over (0 FH,
  // 1 AP, 2 LR): whether x and y swap, and the sign code of each fat-shift
  // direction R, L, F, H, A, P (-1: not a listed pairing).
  struct Row {
    int orientation, foldOver;
    bool swap;
    int code[6];
  };
  static const Row kRows[] = {
      {1, 1, true, {0, 1, 0, 2, 0, 1}},  {1, 2, false, {1, 0, 0, 2, 0, 1}}, {2, 0, true, {0, 1, 1, 0, 0, 2}},
      {2, 2, false, {1, 0, 1, 0, 0, 2}}, {0, 0, true, {2, 0, 1, 0, 0, 1}},  {0, 1, false, {2, 0, 1, 0, 1, 0}},
  };
  const int orientation = domain ? domain->getImageGeometryImOrient() : -1;
  const Row *row = nullptr;
  for (const Row &r : kRows)
    if (r.orientation == orientation && r.foldOver == foldOver)
      row = &r;
  // The range test must come before fatShift is used as an index below. A missing domain gives
  // orientation -1, which matches no row and so also ends in the identity.
  if (!row || fatShift < 0 || fatShift > 5) {
    SetIdentity(t);
    return;
  }
  utilities::WorkMatrix<float> s(1, 3, 1, 3), d(1, 3, 1, 3);
  SetIdentity(s.get());
  if (row->swap) {
    s[1][1] = 0;
    s[1][2] = -1;
    s[2][1] = 1;
    s[2][2] = 0;
  }
  const int code = row->code[fatShift];
  // The code names the single axis that is negated. The sign change acts before the swap: axial,
  // fold-over 1 and fat shift 3 have code 2, so (1, 2, 3) turns into (1, 2, -3) and then into (-2,
  // 1, -3).
  SetDiagonal(d.get(), code == 0 ? -1.0f : 1.0f, code == 1 ? -1.0f : 1.0f, code == 2 ? -1.0f : 1.0f);
  MathUtils::MMult(t, s.get(), d.get(), 3);
}

void DTIGradientsHandler::ApplyMotionRotations() {
  TMatrixD *c = domain ? static_cast<TMatrixD *>(domain->getCookie("IntraInterCoregTrf")) : nullptr;
  const int count = GetNumberOfEntries();
  // Column k - 1 belongs to entry k, so count - 1 columns are enough, and the angles are in rows 3
  // to 5. On a mismatch the loop still runs and puts the directions back as they were read.
  if (c && (c->GetNcols() < count - 1 || c->GetNrows() < 6)) {
    Warn("Motion correction parameters do not match the gradient table");
    c = nullptr;
  }
  // Always from the directions as read, so that a second run gives the same table.
  for (int k = 0; k < count; ++k) {
    Entry &e = entries[k];
    if (!e || IsExcluded(*e))
      continue;
    const std::array<float, 3> &v = readDirections[k];
    // Entry 0 is the reference and has no column, so its direction stays as read.
    if (!c || k == 0) {
      (*e)[0] = v[0];
      (*e)[1] = v[1];
      (*e)[2] = v[2];
      continue;
    }
    // A TMatrixD may start at indices other than 0, so element access is offset by the lower
    // bounds.
    const int r0 = c->GetRowLwb(), c0 = c->GetColLwb();
    const TMatrixD &cm = *c;
    const TMatrixD rk = TGeomTransformationUtils::GetRotationMatrix(
        cm(r0 + 3, c0 + k - 1), cm(r0 + 4, c0 + k - 1), cm(r0 + 5, c0 + k - 1));
    const int a = rk.GetRowLwb(), b = rk.GetColLwb();
    for (int i = 0; i < 3; ++i)
      (*e)[i] = static_cast<float>(rk(a + i, b) * v[0] + rk(a + i, b + 1) * v[1] + rk(a + i, b + 2) * v[2]);
  }
}

bool DTIGradientsHandler::ExtractFromHeader() {
  ImageList *list = SliceImages(domain);
  if (!list)
    return false;
  const bool philips = LowerManufacturer(domain).find("philips") != std::string::npos;
  int weighted = 0;
  bool unsorted = false;
  bool geMarker = false;
  // This first pass only inspects the images, so the refusals below leave the table untouched.
  for (int j = 0; j < list->Count(); ++j) {
    ImagePar *p = list->getItem(j)->GetImageParameters();
    if (!p)
      continue;
    if (p->diffusionBValue != 0)
      ++weighted;
    if (p->diffusionGradientDirection[0] == -1000.0f)
      geMarker = true;
    if (j > 0) {
      ImagePar *q = list->getItem(j - 1)->GetImageParameters();
      // Image numbers are compared only within one series, because numbering can start anew in the
      // next.
      if (q && p->instanceNumber < q->instanceNumber && p->seriesNumber == q->seriesNumber)
        unsorted = true;
    }
  }
  if (unsorted)
    Warn(std::string("The images in this dataset are not sorted according to Image Number. ") +
         "This could affect the determination/specification of the DTI gradient configuration setup, " +
         "and possibly result in a mismatch between the gradient matrix and the images.");
  if (weighted == 0)
    return false;
  if (geMarker) {
    Warn("Interpretation of gradient information in DTI images from GE machines with encoding direction that "
         "is not coloumn wise is not supported. Gradients are not extracted from the header.");
    return false;
  }
  // Each image adds exactly one entry, even if its parameters are missing, so table index and
  // image index stay equal.
  for (int j = 0; j < list->Count(); ++j) {
    ImagePar *p = list->getItem(j)->GetImageParameters();
    const int b = p ? p->diffusionBValue : 0;
    // The last non-zero value wins: images with 0, 1000 and 500 leave bValue at 500.
    if (b != 0)
      bValue = b;
    if (b == 0) {
      AddbZero();
      continue;
    }
    float g[3] = {p->diffusionGradientDirection[0], p->diffusionGradientDirection[1],
                  p->diffusionGradientDirection[2]};
    // Must be tested before AddDirection, which would divide by a zero length. A weighted image
    // without a direction is excluded for Philips and counted as unweighted for other vendors.
    if (AllNear(g, 0.0f)) {
      if (philips)
        AddDummy();
      else
        AddbZero();
    } else {
      AddDirection(g);
    }
  }
  // Both matrices return to the identity first, because the vendor defaults may leave either of
  // them unchanged.
  InitTransformationMatrix();
  InitRotationMatrix();
  SetVendorDefaultTransformation();
  configurationName = "Extracted from header";
  return true;
}

bool DTIGradientsHandler::CheckForUserConfigs() {
  ImageList *list = SliceImages(domain);
  if (!list)
    return false;
  const std::string n = std::to_string(list->Count());
  const std::string folder = DTIAttrib::GetInstance()->GetConfigurationPath(true);
  // Sorted by name in byte order, so the choice does not hang on the file
  // system's own order.
  const std::vector<std::string> names = GradConfigFiles::UserFiles(folder);
  // The part before the first underscore must equal the image count as text: with 30 images
  // "30_Scheme.txt" fits, "030_Scheme.txt" does not. The first match in name order is used.
  auto found = std::find_if(names.begin(), names.end(),
                            [&n](const std::string &name) { return name.substr(0, name.find('_')) == n; });
  if (found == names.end())
    return false;

  InitTransformationMatrix();
  InitRotationMatrix();
  plat::TStringList lines;
  lines.LoadFromFile(folder + *found);
  auto valueOf = [&lines](const std::string &name) {
    for (const std::string &line : lines.Lines()) {
      const std::size_t eq = line.find('=');
      // The first line with a given name supplies the value, so direction lines need distinct
      // names; a repeated name would read the earlier value again.
      if (eq != std::string::npos && line.compare(0, eq, name) == 0 && eq == name.size())
        return line.substr(eq + 1);
    }
    return std::string();
  };
  for (const std::string &line : lines.Lines()) {
    const std::string name = line.substr(0, line.find('='));
    const std::string value = valueOf(name);
    // Checked before the names, so any key can mark its image as excluded.
    if (value == "EXCLUDED") {
      AddDummy();
    } else if (name == "bvalue") {
      bValue = plat::StrToInt(value);
    } else if (name.find("TransfMatrix") != std::string::npos) {
      const std::size_t open = name.find('[');
      // In "TransfMatrix[1][2]" the row digit stands one place after the first bracket and the
      // column digit four places after it.
      const int i = MatrixIndex(name, open == std::string::npos ? name.size() : open + 1);
      const int j = MatrixIndex(name, open == std::string::npos ? name.size() : open + 4);
      GetTransformationMatrix()[i][j] = static_cast<float>(plat::StrToFloat(plat::Trim(value)));
    } else if (name == "rotate") {
      if (value == "1")
        SetupRotationMatrix();
    } else {
      float v[3];
      ExtractVectorFromString(value, v);
      // Both markers are recognised before AddDirection normalises the vector: (100, 100, 100)
      // would otherwise become about 0.577 in each component and pass for a real direction.
      if (AllNear(v, 0.0f))
        AddbZero();
      else if (AllNear(v, 100.0f))
        AddDummy();
      else
        AddDirection(v);
    }
  }
  // The name runs from the first underscore to the next dot: "30_Scheme.txt" gives "Scheme", and
  // "30_v1.2.txt" gives "v1".
  const std::size_t us = found->find('_');
  const std::string rest = us == std::string::npos ? std::string() : found->substr(us + 1);
  configurationName = rest.substr(0, rest.find('.'));
  return true;
}
