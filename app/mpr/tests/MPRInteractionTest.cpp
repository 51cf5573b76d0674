// The reformat views' behaviour: the scan of all planes, annotations, the
// mouse and key rules, transformation modes, resets and files.

#include "app/mpr/tests/MPRTestSupport.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using GU = TGeomTransformationUtils;
constexpr double kPi = 3.141592653589793;

// The domain is declared before the model, so the model, which is built on its address, is
// destroyed first.
class MPRTest : public ::testing::Test {
protected:
  // The settings are process-wide and several tests change them without putting them back, so each
  // test begins by setting the defaults.
  void SetUp() override { DefaultMPRSettings(); }
  // The order matters: series, model, bitmaps, view sizes, plane positions and only then pixels. A
  // setting such as MPRIntrplState is changed before this call, a transformation after it.
  void Build(const SeriesSpec &s) {
    MakeSeries(d, s);
    m.Build(&d);
    m.SetupUdlBitmaps();
    SquareViews(m);
    m.UpdateUdlOvlTrfs();
    m.UpdateUdlOvlPxls();
  }
  // A ramp with a different slope along each axis, so a plane that is shifted or has its axes
  // swapped shows other values. The largest cube used, 32, reaches 31 x 22 = 682.
  static SeriesSpec Cube(int n) {
    SeriesSpec s;
    s.nx = s.ny = s.nz = n;
    s.value = [](int x, int y, int z) { return static_cast<short>(10 * x + 7 * y + 5 * z); };
    return s;
  }
  // The rotation is written straight into the magnet transformation, so the axial one, the planes
  // and the pixels have to be brought up to date in that order.
  void Rotate(double ax, double az) {
    m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, az) * GU::GetRotationMatrix(0, ax));
    m.UpdateAxlTrf();
    m.UpdateTrfs();
    m.UpdatePxls();
  }
  static bool Same(const TMatrixD &a, const TMatrixD &b, double tol = 1e-9) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (std::fabs(a(i, j) - b(i, j)) > tol)
          return false;
    return true;
  }
  // The largest difference between a view's plane and the same plane interpolated now.
  int FreshDifference(int k) {
    TPixelPlane3D copy(*m.fUdlPlns[k]);
    m.fUdlVol->SetInterpolState(TImageVolume::eTriLinear);
    m.fUdlVol->Intersect(copy);
    int worst = 0;
    for (int i = 0; i < copy.GetNPixels(); ++i)
      worst = std::max(worst, std::abs(copy.GetData()[i] - m.fUdlPlns[k]->GetData()[i]));
    return worst;
  }
  WinDomain d;
  MPRModel m;
};

// ---- scan

TEST_F(MPRTest, ScanTakesThreeStepsPerPlaneAndOne) {
  SeriesSpec s;
  s.nx = s.ny = 256;
  s.nz = 3;
  Build(s);
  ASSERT_EQ(m.fPlnDim, 256);
  RunScan(m);
  // 3 x 256 + 1 = 769 steps for this series; the plane count comes from the in-plane size, not
  // from its 3 slices.
  EXPECT_EQ(m.ScanSteps(), 3 * 256 + 1);
  EXPECT_NE(m.fUdlVol->GetMPRData(), nullptr);
  EXPECT_TRUE(m.StackValid());
}

TEST_F(MPRTest, ViewsFilledFromTheStackMatchInterpolation) {
  // Trilinear has to be in force before Build, because FreshDifference compares with trilinear
  // values.
  GeneralSettings::GetInstance()->MPRIntrplState = 1;
  Build(Cube(32));
  Rotate(0.2, 0.35);
  RunScan(m);
  ASSERT_TRUE(m.StackValid());
  // A click away from both lines of each view moves the two other planes, read from the stack.
  const int clicks[3][2] = {{9, 21}, {23, 6}, {12, 27}};
  for (int v = 1; v <= 3; ++v) {
    m.MouseDown(v, mprLeft, false, clicks[v - 1][0], clicks[v - 1][1]);
    m.MouseUp(v, mprLeft, clicks[v - 1][0], clicks[v - 1][1]);
    for (int k = 0; k < 3; ++k) {
      if (k != v - 1) {
        EXPECT_LE(FreshDifference(k), 1) << "view " << v << " plane " << k;
      }
    }
  }
  EXPECT_TRUE(m.StackValid());
  // A later rotation: the stack no longer holds these planes, they are interpolated.
  Rotate(0.1, 0.5);
  // The outdated stack is noticed when a plane is next needed, so the checks follow the click and
  // not the rotation. The stack is then freed, and the views equal fresh interpolation without the
  // tolerance of 1 allowed above.
  m.MouseDown(1, mprLeft, false, 17, 11);
  EXPECT_FALSE(m.StackValid());
  EXPECT_EQ(m.fUdlVol->GetMPRData(), nullptr);
  EXPECT_EQ(FreshDifference(1), 0);
  EXPECT_EQ(FreshDifference(2), 0);
}

TEST_F(MPRTest, AChangeDuringTheScanLeavesItAndDropsTheStack) {
  GeneralSettings::GetInstance()->MPRIntrplState = 1;
  Build(Cube(24));
  // A second model on the same domain, never rotated, supplies the planes that the disturbed scan
  // is expected to store.
  MPRModel ref;
  ref.Build(&d);
  SquareViews(ref);
  RunScan(ref);

  m.StartScan();
  // These rounds let the scan get under way, so that the rotation falls into its run.
  for (int i = 0; i < 10; ++i)
    plat::CheckSynchronize(20);
  Rotate(0.3, 0.0);
  while (m.ScanRunning())
    plat::CheckSynchronize(20);
  // One more pass without waiting handles calls that are still queued when the scan reports its
  // end.
  plat::CheckSynchronize(0);
  // The scan worked on its copies: the stack is the unrotated one.
  ASSERT_NE(m.fUdlVol->GetMPRData(), nullptr);
  for (int p = 0; p < 24; ++p)
    ASSERT_TRUE(std::equal(m.fUdlVol->GetMPRData()[p], m.fUdlVol->GetMPRData()[p] + 24 * 24,
                           ref.fUdlVol->GetMPRData()[p]))
        << "stored plane " << p;
  // It was made for other transformations: the moved plane is interpolated.
  m.MouseDown(1, mprLeft, false, 5, 7);
  EXPECT_FALSE(m.StackValid());
  EXPECT_EQ(FreshDifference(1), 0);
  EXPECT_EQ(FreshDifference(2), 0);
}

TEST_F(MPRTest, ClearingDuringTheScanStopsIt) {
  Build(Cube(24));
  int ended = 0;
  m.onScanEnded = [&] { ++ended; };
  m.StartScan();
  EXPECT_TRUE(m.ScanRunning());
  m.StartScan(); // one at a time
  for (int i = 0; i < 5; ++i)
    plat::CheckSynchronize(20);
  m.Clear();
  EXPECT_FALSE(m.ScanRunning());
  EXPECT_FALSE(m.IsBuilt());
  // One end for one scan: the second StartScan began nothing, and Clear reported the stop itself.
  EXPECT_EQ(ended, 1);
}

// ---- annotations

TEST(MPROctant, TextsByOrientation) {
  // The points lie on both sides of the middle of a 16 x 16 x 10 volume. A coordinate of exactly
  // half the size, 8 or 5, still belongs to the lower half; 9 and 6 belong to the upper. In
  // orientation 0 this turns R/A/I into L/P/S.
  struct Case {
    int orientation;
    double x, y, z;
    const char *text;
  } const cases[] = {
      {0, 8, 8, 5, "octant: R/A/I"}, {0, 9, 9, 6, "octant: L/P/S"}, {1, 8, 8, 6, "octant: R/P/S"},
      {1, 9, 9, 5, "octant: L/A/I"}, {2, 8, 8, 5, "octant: L/A/S"}, {2, 9, 9, 6, "octant: R/P/I"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MPRModel::OctantText(c.orientation, 16, 16, 10, c.x, c.y, c.z), c.text);
}

TEST_F(MPRTest, CoordinateLabels) {
  Build(SeriesSpec{});
  const TPixelPlane3D &p = *m.fUdlBasePlns[0];
  m.fCrdLblsState = 1;
  // Kind 1 rounds to whole pixels, 12.49 to 12 and 7.5 up to 8; kind 0 gives an empty text and
  // kind 2 the position in space with one decimal.
  EXPECT_EQ(m.DisplayCoordinate(12.49, 7.5, p), "12/8");
  m.fCrdLblsState = 0;
  EXPECT_EQ(m.DisplayCoordinate(12.49, 7.5, p), "");
  m.fCrdLblsState = 2;
  const TVectorD q = p.GetPixel(1, 2);
  EXPECT_EQ(m.DisplayCoordinate(1, 2, p), plat::Format("%.1f/%.1f/%.1f", q(0), q(1), q(2)));
  // Switching the kind rewrites the label of the view under the mouse only.
  m.fHoverPanel = 1;
  m.fMouseCol = 12.49;
  m.fMouseRow = 7.5;
  m.fCrdLbls[1].text = "old";
  m.SetCrdLblsState(1);
  EXPECT_EQ(m.fCrdLbls[0].text, "12/8");
  EXPECT_EQ(m.fCrdLbls[1].text, "old");
  m.SetCrdLblsState(0);
  EXPECT_EQ(m.fCrdLbls[0].text, "");
}

TEST_F(MPRTest, LabelsBehindThePlaneAreGrey) {
  Build(SeriesSpec{});
  m.UpdateOriLbls();
  for (int k = 0; k < 3; ++k)
    EXPECT_FALSE(m.fUdlOriLbls[k].grey);
  EXPECT_EQ(m.fUdlOriLbls[0].text, "L");
  EXPECT_EQ(m.fUdlOriLbls[2].text, "P");
  // Counting over both directions leaves open which of them hides the anchor. A sum of 0 would
  // mean that the label never turns grey, 2 that the side is ignored.
  int grey = 0;
  for (double a : {0.5, -0.5}) {
    m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(1, a));
    m.UpdateTrfs();
    m.UpdateOriLbls(1);
    grey += m.fUdlOriLbls[0].grey ? 1 : 0;
  }
  EXPECT_EQ(grey, 1) << "one way round the anchor lies behind the axial plane";
}

TEST_F(MPRTest, HiddenCrossHairsKeepTheirRecords) {
  GeneralSettings::GetInstance()->MPRCrossHairs = false;
  Build(SeriesSpec{});
  // The pairs are 0 with 5, 1 with 3 and 2 with 4; the table is its own inverse, so each line's
  // partner points back to it.
  const int partners[6] = {5, 3, 4, 1, 2, 0};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(m.fLineProps[i]);
    EXPECT_FALSE(m.fLineProps[i]->fVisible);
    EXPECT_EQ(m.fLineProps[i]->fPartner, m.fLineProps[partners[i]].get());
  }
}

// ---- mouse and keys

TEST_F(MPRTest, ClicksNearOneLineMoveOnlyItsPlane) {
  Build(Cube(32));
  const int top = m.HLine(1).fTop, left = m.VLine(1).fLeft;
  const TMatrixD cor = m.fSlcTrfs[1]->GetMatrix(), sag = m.fSlcTrfs[2]->GetMatrix();
  // Two pixels from the horizontal line and ten from the vertical one: only the first is near
  // enough to be caught, so the coronal plane moves and the sagittal stays.
  m.MouseDown(1, mprLeft, false, left + 10, top + 2);
  m.MouseUp(1, mprLeft, left + 10, top + 2);
  EXPECT_EQ(m.HLine(1).fTop, top + 2);
  EXPECT_EQ(m.VLine(1).fLeft, left);
  EXPECT_FALSE(Same(m.fSlcTrfs[1]->GetMatrix(), cor));
  EXPECT_TRUE(Same(m.fSlcTrfs[2]->GetMatrix(), sag));

  // Far from both lines, so both jump to the click and both planes follow.
  m.MouseDown(1, mprLeft, false, 4, 27);
  m.MouseUp(1, mprLeft, 4, 27);
  EXPECT_EQ(m.HLine(1).fTop, 27);
  EXPECT_EQ(m.VLine(1).fLeft, 4);
  EXPECT_FALSE(Same(m.fSlcTrfs[2]->GetMatrix(), sag));
  EXPECT_FALSE(m.HLine(1).fSelected || m.VLine(1).fSelected);
  // The sagittal plane now passes through column 4 of the axial view.
  TPixelPlane3D s(*m.fUdlBasePlns[2]);
  s.AddTransformation(*m.fSlcTrfs[2]);
  const TVectorD p = m.fUdlBasePlns[0]->GetPixel(4, 0);
  // Signed distance of the point from the plane, (p - X0) . N; zero means that the moved sagittal
  // plane contains it.
  double dist = 0;
  for (int i = 0; i < 3; ++i)
    dist += (p(i) - s.GetX0()(i)) * s.GetN()(i);
  EXPECT_NEAR(dist, 0, 1e-9);
}

TEST_F(MPRTest, DragsBeyondTheEdgesLeaveTheLines) {
  Build(Cube(32));
  m.MouseDown(2, mprLeft, false, 10, 10);
  // Read after the press, which has already moved the lines, so that only the drags are judged.
  const int top = m.HLine(2).fTop, left = m.VLine(2).fLeft;
  // The view is 32 pixels wide, with valid positions 0 to 31, so 32 and -1 are the first ones
  // outside on either side.
  for (auto xy : {std::array<int, 2>{32, 40}, {-1, -3}, {32, -1}}) {
    m.MouseMove(2, mprLeft, false, xy[0], xy[1]);
    EXPECT_EQ(m.HLine(2).fTop, top);
    EXPECT_EQ(m.VLine(2).fLeft, left);
  }
  m.MouseUp(2, mprLeft, -1, -3);
}

TEST_F(MPRTest, ShiftArrowStepsTheActiveViewsLine) {
  Build(Cube(32));
  m.fActvPanel = 3;
  const int top = m.HLine(3).fTop, left = m.VLine(3).fLeft;
  const TMatrixD axial = m.fSlcTrfs[0]->GetMatrix();
  // Direction 0 moves the horizontal line up one pixel, and with it the axial plane; direction 3
  // moves the vertical line right. Afterwards no line is selected and the mouse is inactive, so a
  // step does not leave a drag open.
  m.LineStep(0);
  EXPECT_EQ(m.HLine(3).fTop, top - 1);
  EXPECT_EQ(m.VLine(3).fLeft, left);
  EXPECT_FALSE(Same(m.fSlcTrfs[0]->GetMatrix(), axial));
  EXPECT_FALSE(m.HLine(3).fSelected);
  EXPECT_FALSE(m.fMouseActive);
  m.LineStep(3);
  EXPECT_EQ(m.VLine(3).fLeft, left + 1);
}

TEST_F(MPRTest, TransformationDragsByMode) {
  SeriesSpec s;
  s.nx = s.ny = 256;
  s.nz = 2;
  Build(s);
  m.SetTrfMode(3);
  m.MouseDown(1, mprLeft, false, 100, 50);
  // The scale is the ratio of the positions: column 150 / 100 = 1.5, row 50 / 50 = 1.
  m.MouseMove(1, mprLeft, false, 150, 50);
  EXPECT_EQ(m.fCurrIntrplState, 0);
  m.MouseUp(1, mprLeft, 150, 50);
  EXPECT_NEAR(m.fUdlAxlTrf->GetScale()(0, 0), 1.5, 1e-12);
  EXPECT_NEAR(m.fUdlAxlTrf->GetScale()(1, 1), 1.0, 1e-12);
  EXPECT_EQ(m.fTrfLbls[0], "150% / 100%");

  // An anchor on the plane's origin column keeps that axis's scale.
  m.MouseDown(1, mprLeft, false, 0, 50);
  m.MouseMove(1, mprLeft, false, 40, 100);
  m.MouseUp(1, mprLeft, 40, 100);
  EXPECT_NEAR(m.fUdlAxlTrf->GetScale()(0, 0), 1.5, 1e-12);
  EXPECT_NEAR(m.fUdlAxlTrf->GetScale()(1, 1), 2.0, 1e-12);

  m.RstAll(4);
  m.SetTrfMode(1);
  // Seen from pixel (0, 0) both points lie in the same direction, 50 / 100 = 90 / 180, and the
  // test expects no turn at all.
  m.MouseDown(1, mprLeft, false, 100, 50);
  m.MouseMove(1, mprLeft, false, 180, 90);
  m.MouseUp(1, mprLeft, 180, 90);
  EXPECT_TRUE(m.fUdlMgnTrf->HasUnitRotation() && m.fUdlMgnTrf->HasUnitScale() &&
              m.fUdlMgnTrf->HasUnitTranslation());
  EXPECT_EQ(m.fCurrIntrplState, m.fIntrplState);

  m.SetTrfMode(2);
  // Ten columns to the right are +10 along the first axis, and ten rows up are +10 along the
  // third, because rows count downwards.
  m.MouseDown(2, mprLeft, false, 100, 50);
  m.MouseMove(2, mprLeft, false, 110, 40);
  m.MouseUp(2, mprLeft, 110, 40);
  EXPECT_NEAR(m.fUdlAxlTrf->GetTranslation()(0, 3), 10, 1e-9);
  EXPECT_NEAR(m.fUdlAxlTrf->GetTranslation()(2, 3), 10, 1e-9);
}

TEST_F(MPRTest, MiddleDragSetsWindowInEveryMode) {
  Build(Cube(32));
  m.fUdlVol->defaultLevel = 320;
  m.fUdlVol->defaultWidth = 64;
  for (int mode : {0, 1, 2, 3}) {
    // Mode 0 is the state after Build. Calling SetTrfMode with the mode that is already on would
    // switch it off.
    if (mode)
      m.SetTrfMode(mode);
    const int level = m.fUdlVol->level, width = m.fUdlVol->width;
    m.MouseDown(1, mprMiddle, false, 10, 10);
    m.MouseMove(1, mprMiddle, false, 20, 15);
    m.MouseUp(1, mprMiddle, 22, 16);
    // Rows change the level by 6 each and columns the width by 10 each. The release adds its own
    // step: 5 x 6 + 1 x 6 = 36 for the level, 10 x 10 + 2 x 10 = 120 for the width.
    EXPECT_EQ(m.fUdlVol->level, level + static_cast<int>(5 * 6.0f) + static_cast<int>(1 * 6.0f)) << mode;
    EXPECT_EQ(m.fUdlVol->width, width + static_cast<int>(10 * 10.0f) + static_cast<int>(2 * 10.0f)) << mode;
    EXPECT_TRUE(m.fUdlMgnTrf->IsUnitTransformation() || m.fUdlMgnTrf->HasUnitRotation());
    EXPECT_TRUE(m.fUdlAxlTrf->HasUnitTranslation() && m.fUdlAxlTrf->HasUnitScale());
  }
}

TEST_F(MPRTest, PixelLabelsNameTheOverlayValue) {
  SeriesSpec s = Cube(16);
  s.value = [](int, int, int) { return short(1); };
  SeriesSpec o = s;
  o.value = [](int, int, int) { return short(2); };
  MakeSeries(d, s);
  // The overlay has to be in the domain before the model is built, so the fixture's Build, which
  // makes the underlay only, is not used here.
  AddOverlaySeries(d, o);
  ASSERT_TRUE(d.getOverlaySpecList());
  m.Build(&d);
  m.SetupUdlBitmaps();
  m.SetupOvlBitmaps();
  SquareViews(m);
  m.UpdateUdlOvlTrfs();
  m.UpdateUdlOvlPxls();
  // The pixel value is the index into this list. The overlay's 2 picks "two", where the underlay's
  // 1 would have picked "one".
  m.fPixLbls = {"zero", "one", "two"};
  m.MouseDown(1, mprLeft, false, 3, 4);
  EXPECT_TRUE(m.fPixLblsShown[0].visible);
  EXPECT_EQ(m.fPixLblsShown[0].text, "two");
  EXPECT_EQ(m.fPixLblsShown[0].x, 6);
  m.MouseMove(1, mprLeft, false, -4, 4);
  EXPECT_FALSE(m.fPixLblsShown[0].visible) << "outside the view";
  // With a single entry the value 2 lies beyond the list; the label is hidden rather than left
  // with its old text.
  m.fPixLbls = {"zero"};
  m.MouseMove(1, mprLeft, false, 3, 4);
  EXPECT_FALSE(m.fPixLblsShown[0].visible) << "a value without a line";
  m.MouseUp(1, mprLeft, 3, 4);
}

// ---- modes, resets, files

TEST_F(MPRTest, ModesExcludeEachOther) {
  Build(SeriesSpec{});
  m.SetTrfMode(1);
  EXPECT_TRUE(m.fVtxPanelsShown);
  m.SetTrfMode(3);
  EXPECT_EQ(m.fTrfMode, 3);
  EXPECT_EQ(m.fStatus[2], "Scale");
  EXPECT_TRUE(m.fRstPanelsShown && m.fVtxPanelsShown);
  m.SetTrfMode(2);
  EXPECT_FALSE(m.fVtxPanelsShown);
  // Choosing the active mode again switches it off, and its panels and status text go with it.
  m.SetTrfMode(2);
  EXPECT_EQ(m.fTrfMode, 0);
  EXPECT_FALSE(m.fRstPanelsShown || m.fTrfPanelsShown);
  EXPECT_EQ(m.fStatus[2], "");
}

TEST_F(MPRTest, PerViewResets) {
  Build(SeriesSpec{});
  TGeomTransformation &t = *m.fUdlAxlTrf;
  TEulerAngles e(0.1, 0.2, 0.3);
  t.SetRotation(GU::GetRotationMatrix(e));
  t.SetEulerAngles(e);
  t.SetTranslation(GU::GetTranslationMatrix(1, 2, 3));
  t.SetScale(GU::GetScaleMatrix(2, 3, 4));
  // A per-view reset touches only that view's axes: view 1 clears the third angle, view 2 the
  // scales of axes 0 and 2 but not the 3 on axis 1, and view 3 the shifts on axes 1 and 2 but not
  // the 1 on axis 0.
  m.RstRot(1);
  const TEulerAngles after = TGeomTransformation(t).GetEulerAngles();
  EXPECT_NEAR(after[0], 0.1, 1e-9);
  EXPECT_NEAR(after[1], 0.2, 1e-9);
  EXPECT_NEAR(after[2], 0.0, 1e-9);
  EXPECT_NEAR(t.GetTranslation()(1, 3), 2, 1e-12);
  m.RstScl(2);
  EXPECT_DOUBLE_EQ(t.GetScale()(0, 0), 1);
  EXPECT_DOUBLE_EQ(t.GetScale()(1, 1), 3);
  EXPECT_DOUBLE_EQ(t.GetScale()(2, 2), 1);
  m.RstTrans(3);
  EXPECT_DOUBLE_EQ(t.GetTranslation()(0, 3), 1);
  EXPECT_DOUBLE_EQ(t.GetTranslation()(1, 3), 0);
  EXPECT_DOUBLE_EQ(t.GetTranslation()(2, 3), 0);
  // The vertex resets go to the magnet origin in the axial plane's frame, by the view's axes.
  TVectorD origin(4);
  // The last component 1 makes this a point, so the inverse plane matrix applies its translation
  // too.
  origin(3) = 1;
  const TVectorD w = m.fUdlBasePlns[0]->GetInverseMatrix() * origin;
  TVectorD v(4);
  v(0) = 7, v(1) = 8, v(2) = 9, v(3) = 1;
  t.SetVertex(v);
  m.RstVtx(2);
  EXPECT_NEAR(t.GetVertex()(0), w(0), 1e-9);
  EXPECT_DOUBLE_EQ(t.GetVertex()(1), 8);
  EXPECT_NEAR(t.GetVertex()(2), w(2), 1e-9);
  m.RstVtx();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(t.GetVertex()(i), w(i), 1e-9);
}

TEST(MPRLabels, TransformationLabelTexts) {
  // The labels read the same in a comma locale as in "C".
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char *locale : {"C", "de_DE.UTF-8"}) {
    // A locale that the machine lacks is passed over, so there only "C" is checked.
    if (!std::setlocale(LC_ALL, locale))
      continue;
    SCOPED_TRACE(locale);
    TGeomTransformation t;
    t.SetTranslation(GU::GetTranslationMatrix(10, -5, 0));
    // The shifts are multiplied by the last argument: 10 x 0.9 = 9.0 and -5 x 0.9 = -4.5.
    EXPECT_EQ(MPRModel::TrfLabelText(2, 1, t, 0.9), "9.0 mm / -4.5 mm");
    t.SetScale(GU::GetScaleMatrix(1.1, 1.0, 1.0));
    EXPECT_EQ(MPRModel::TrfLabelText(3, 1, t, 0.9), "110% / 100%");
    TEulerAngles e(0, 0, 12.5 * kPi / 180);
    t.SetRotation(GU::GetRotationMatrix(e));
    EXPECT_EQ(MPRModel::TrfLabelText(1, 1, t, 0.9), "-12.5 deg");
    EXPECT_EQ(MPRModel::TrfLabelText(1, 2, t, 0.9), "0.0 deg");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(MPRTest, SwitchingTheCoordinateSystemResetsScales) {
  const char *warning = "Scales are applied only along coordinate axes. When changing coordinate system the "
                        "applied scales are reset.";
  for (bool warn : {true, false}) {
    GeneralSettings::GetInstance()->MPRWarnSclRst = warn;
    MPRModel model;
    WinDomain dom;
    MakeSeries(dom, SeriesSpec{});
    model.Build(&dom);
    model.SetupUdlBitmaps();
    SquareViews(model);
    int shown = 0;
    // What the callback returns becomes the new warning setting: false here, which the last check
    // of the loop reads back.
    model.onScaleWarning = [&](const std::string &text, bool again) {
      ++shown;
      EXPECT_EQ(text, warning);
      EXPECT_TRUE(again);
      return false;
    };
    model.SetCoordinateSystem(true); // already in use: nothing
    EXPECT_EQ(shown, 0);
    model.SetCoordinateSystem(false); // unit scale: no warning
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(model.fStatus[1], "Magnet coordinate system");
    // A scale other than 1 is what makes the next switch warn; whether or not it does, both
    // transformations end with unit scale.
    model.fUdlMgnTrf->SetScale(GU::GetScaleMatrix(1.5, 1, 1));
    model.SetCoordinateSystem(true);
    EXPECT_EQ(shown, warn ? 1 : 0);
    EXPECT_TRUE(model.fUdlAxlTrf->HasUnitScale());
    EXPECT_TRUE(model.fUdlMgnTrf->HasUnitScale());
    EXPECT_FALSE(GeneralSettings::GetInstance()->MPRWarnSclRst);
  }
}

TEST_F(MPRTest, TransformationFilesRestoreThePlanes) {
  Build(Cube(20));
  m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(1, 0.4) * GU::GetRotationMatrix(2, -0.3));
  m.fUdlMgnTrf->SetTranslation(GU::GetTranslationMatrix(2.5, -1, 4));
  m.UpdateAxlTrf();
  m.UpdateTrfs();
  std::vector<TMatrixD> planes;
  for (int k = 0; k < 3; ++k)
    planes.push_back(m.fUdlPlns[k]->GetMatrix());
  const std::string file = (std::filesystem::path(VELM_TEST_TMP_DIR) / "mpr-export.trf").string();
  std::filesystem::create_directories(VELM_TEST_TMP_DIR);
  m.ExportTransformation(file);
  m.RstAll(4);
  // Makes sure that the reset really moved the planes; otherwise the import would prove nothing.
  EXPECT_FALSE(Same(m.fUdlPlns[0]->GetMatrix(), planes[0], 1e-3));
  m.ImportTransformation(file);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(Same(m.fUdlPlns[k]->GetMatrix(), planes[k], 1e-3)) << k;
  std::filesystem::remove(file);
}

TEST_F(MPRTest, ClosingWarnsOnlyForUserTransformations) {
  Build(Cube(16));
  m.MouseDown(1, mprLeft, false, 3, 3);
  m.MouseUp(1, mprLeft, 3, 3);
  EXPECT_FALSE(m.TransformationsPending()) << "a moved slice is no transformation";
  // No update call follows: the pending state is read from the transformation itself, not from the
  // planes.
  m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(0, 0.2));
  EXPECT_TRUE(m.TransformationsPending());
}

} // namespace
