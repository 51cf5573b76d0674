/*
 * Builds the curve-fit panel from Qt widgets and keeps it in step with a rules object that holds
 * the state of the controls. A change is copied by ReadControls into fRules.controls, a rules
 * method acts on that copy, and ShowControls writes the values back, with fWriting set so that the
 * write-back is not taken for another change. A timer repeats this cycle to pick up changes made
 * outside the frame. The current frame is kept in gFrame, is built on first request, and needs a
 * parent before Show(). It also installs itself as the report sink and opens a results window for
 * the first report. End() takes the frame out of use at once but leaves its deletion to the event
 * loop.
 */
#include "plugins/fitbench/ui/TCurveFitFrame.h"

#include "platform/rtl/Exception.h"
#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/TCurveFitReports.h"
#include "plugins/fitbench/ui/TDataModResultsWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The frame in use, or null. A frame that has left its panel and waits for deletion is no longer
// held here, so a new one can exist beside it.
TCurveFitFrame *gFrame = nullptr;

// The position in this list is the number stored as t1Weighting and t2Weighting, so reordering the
// texts changes what a choice means. Both pages share the list.
const QStringList kWeightings = {"Equal weighting for all datapoints",
                                 "Increasing weighting on higher amplitudes",
                                 "Increasing weighting on lower amplitues", "ROI variance weighting"};

// Returns the pointer with its own type, so a widget can be made, named and assigned in one
// expression.
template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(name);
  return w;
}

QDoubleSpinBox *FloatEdit(QWidget *parent, const char *name, double lo, double hi, double step,
                          int decimals) {
  auto *e = Named(new QDoubleSpinBox(parent), name);
  e->setRange(lo, hi);
  e->setSingleStep(step);
  // The spin box rounds its value to this many places: with 3, a value of 0.1234 is shown and read
  // back as 0.123.
  e->setDecimals(decimals);
  return e;
}

QSpinBox *IntEdit(QWidget *parent, const char *name, int lo, int hi) {
  auto *e = Named(new QSpinBox(parent), name);
  // A value outside the range is clamped, and ReadControls then takes the clamped one: 1200
  // written to a 0 to 1000 edit comes back as 1000.
  e->setRange(lo, hi);
  return e;
}

// Writers that leave a widget alone when it already shows the value, so
// that the periodic update neither moves the cursor of an edit being typed
// in nor reformats a spin box's text.
void Put(QDoubleSpinBox *e, double v) {
  if (e->value() != v)
    e->setValue(v);
}
void Put(QAbstractSlider *e, int v) {
  if (e->value() != v)
    e->setValue(v);
}
void Put(QSpinBox *e, int v) {
  if (e->value() != v)
    e->setValue(v);
}
// Qt ignores unchecking the checked button of an exclusive pair. For radio buttons, a false
// written here only takes effect through a true written to the sibling, so ShowControls has to
// write both.
void Put(QAbstractButton *b, bool on) {
  if (b->isChecked() != on)
    b->setChecked(on);
}
void Put(QComboBox *c, int index) {
  if (c->currentIndex() != index)
    c->setCurrentIndex(index);
}
void Put(QTabWidget *t, int index) {
  if (t->currentIndex() != index)
    t->setCurrentIndex(index);
}
// Compares text, not numbers, so "7.5" and "7.50" count as different. The rules hold the text as
// it was typed, which is why an update normally finds nothing to write.
void Put(QLineEdit *e, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (e->text() != t)
    e->setText(t);
}

// Lets code that knows only the access interface reach the frame. It keeps no pointer of its own:
// each call asks for the current instance, so it goes on working after a frame has been replaced,
// and a call may itself build the frame.
class FrameAccess : public CurveFitFrameAccess {
public:
  TCurveFitFrameRules &getInstance() override { return TCurveFitFrame::getInstance()->rules(); }
  void setParent(void *parent) override {
    // The curve window's cookie holds its panel, a widget; QObject is the
    // first base of every widget.
    TCurveFitFrame::getInstance()->setParent(static_cast<QObject *>(parent));
  }
  void Show() override { TCurveFitFrame::getInstance()->Show(); }
};

// Has static storage, so the installed address stays valid whether or not a frame exists.
FrameAccess gAccess;

} // namespace

// Installing hands over the address of gAccess and builds no frame; that waits for the first
// request.
void InstallCurveFitFrame(bool install) {
  if (install)
    setCurveFitFrameAccess(&gAccess);
  else if (setCurveFitFrameAccess(nullptr) != &gAccess)
    setCurveFitFrameAccess(nullptr);
}

// Builds the frame without a parent when there is none. gFrame is assigned only after the
// constructor returns, so nothing the constructor calls may ask for the instance, or a second
// frame would be built.
TCurveFitFrame *TCurveFitFrame::getInstance() {
  if (!gFrame)
    gFrame = new TCurveFitFrame();
  return gFrame;
}

// Unlike getInstance(), never builds a frame, so it suits teardown and checks; the result may be
// null.
TCurveFitFrame *TCurveFitFrame::existingInstance() { return gFrame; }

// The order matters. Build() comes first because the other steps use the widgets. ShowControls()
// then puts the rules' starting values into them, before FitCurveUpdate() reads the widgets back;
// the other way round, Qt's blank defaults would overwrite the rules.
TCurveFitFrame::TCurveFitFrame() : QWidget(nullptr) {
  setObjectName("TCurveFitFrame");
  Build();
  // Lets the rules push values they have changed themselves, such as a new range, into the widgets
  // without waiting for the timer.
  fRules.onRangesWritten = [this] { ShowControls(); };
  // The sink replaced here is kept so that the destructor can put it back.
  fPreviousSink = setDataModReportSink(this);
  ShowControls();
  FitCurveUpdate();
  setFixedWidth(TCurveFitFrameRules::kFrameWidth);
  // The enabling follows the domain too (its AIF list), as an action update would.
  fUpdateTimer = new QTimer(this);
  connect(fUpdateTimer, &QTimer::timeout, this, [this] { FitCurveUpdate(); });
  // Every 300 ms. The timer is a child of the frame and goes with it.
  fUpdateTimer->start(300);
}

// The setter returns the sink it replaces, so the swap also tells which one was current. If it was
// this frame, the earlier sink is now back; if a later one had been installed, that one is put
// back in its place.
TCurveFitFrame::~TCurveFitFrame() {
  // A sink installed after the frame's stays.
  if (DataModReportSink *current = setDataModReportSink(fPreviousSink); current != this)
    setDataModReportSink(current);
  // The results window has no Qt parent, so it would not go with the frame by itself. Deleting
  // null does nothing.
  delete fResults.data();
  // After Leave() the pointer is null or already names a newer frame, which must not be cleared.
  if (gFrame == this)
    gFrame = nullptr;
}

void TCurveFitFrame::Build() {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  PageControl = Named(new QTabWidget(this), "PageControl");
  column->addWidget(PageControl, 1);

  // The order of the tabs is part of the logic: ReadControls casts the tab index to CurveFitPage,
  // so "Linear" must stay at index 3 and "Pre-process" at 5 unless the enumeration changes too.
  PageControl->addTab(BuildKinModPage(), "Kinetic Modelling");
  PageControl->addTab(BuildT1RelaxPage(), "T1 relaxation");
  PageControl->addTab(BuildExpPage(), "Exponential fit");
  PageControl->addTab(BuildLinearPage(), "Linear");
  PageControl->addTab(BuildGammaVarPage(), "Gamma var");
  PageControl->addTab(BuildPreProcessPage(), "Pre-process");

  // The buttons under the pages.
  auto *bottom = new QHBoxLayout();
  HideButton = Named(new QPushButton("<< Hide", this), "HideButton");
  HelpBitBtn = Named(new QPushButton("Help", this), "HelpBitBtn");
  FitBitBtn = Named(new QPushButton("Fit Curve", this), "FitBitBtn");
  bottom->addWidget(HideButton);
  bottom->addWidget(HelpBitBtn);
  bottom->addStretch(1);
  bottom->addWidget(FitBitBtn);
  column->addLayout(bottom);

  // Connected last, because filling the tab widget and the combo boxes already emits change
  // signals, and a handler reads the widgets of all six pages, some of which would not exist yet.
  ConnectHandlers();
}

// "Kinetic Modelling": the model, Vp, deconvolution, wash-in range and the AIF.
QWidget *TCurveFitFrame::BuildKinModPage() {
  // Created without a parent; addTab() hands the page to the tab widget, which then owns it.
  KinModTabSheet = Named(new QWidget(), "KinModTabSheet");
  auto *v = new QVBoxLayout(KinModTabSheet);
  KineticModelComboBox = Named(new QComboBox(KinModTabSheet), "KineticModelComboBox");
  // Filled from the rules' own table, so kineticIndex means the same entry on both sides.
  for (const char *m : TCurveFitFrameRules::kKineticModels)
    KineticModelComboBox->addItem(m);
  v->addWidget(KineticModelComboBox);
  auto *vp = new QHBoxLayout();
  FixVpCheckBox = Named(new QCheckBox("Fix Vp to (fraction):", KinModTabSheet), "FixVpCheckBox");
  FixedVpSpinEdit = FloatEdit(KinModTabSheet, "FixedVpSpinEdit", 0, 1, 0.05, 3);
  vp->addWidget(FixVpCheckBox);
  vp->addWidget(FixedVpSpinEdit);
  v->addLayout(vp);

  auto *deconv = new QGroupBox("Vascular deconvolution", KinModTabSheet);
  auto *d = new QFormLayout(deconv);
  AutoDetectAIFDelayCheckBox =
      Named(new QCheckBox("Auto-detect AIF-tissue delay", deconv), "AutoDetectAIFDelayCheckBox");
  d->addRow(AutoDetectAIFDelayCheckBox);
  // A whole number of scans, hence no decimals, although the widget is a double spin box.
  TissueDelayEdit = FloatEdit(deconv, "TissueDelayEdit", 0, 100, 1, 0);
  d->addRow("Tissue delay (scans rel to AIF onset):", TissueDelayEdit);
  // The AIF is divided by one minus this factor: 0.45 divides it by 0.55. The upper limit of 0.9
  // keeps the divisor at 0.1 or more.
  HctFactSpinEdit = FloatEdit(deconv, "HctFactSpinEdit", 0, 0.9, 0.05, 2);
  d->addRow("Hematocrit correction factor (AIF):", HctFactSpinEdit);
  v->addWidget(deconv);

  auto *range = new QGroupBox("Image range (descriptive parameters)", KinModTabSheet);
  auto *r = new QHBoxLayout(range);
  // Ticked means that the range is given by hand; unticked leaves it to detection, and the two
  // edits are then disabled.
  SetUpSlopeCheckBox = Named(new QCheckBox("Specify  wash-in range:", range), "SetUpSlopeCheckBox");
  SetUpSlopeCheckBox->setToolTip("Set initial wash-in range (default is auto-detect)");
  KinModMinRangeEdit = IntEdit(range, "KinModMinRangeEdit", 0, 1000);
  KinModMaxRangeEdit = IntEdit(range, "KinModMaxRangeEdit", 0, 1000);
  r->addWidget(SetUpSlopeCheckBox);
  r->addWidget(KinModMinRangeEdit);
  r->addWidget(KinModMaxRangeEdit);
  v->addWidget(range);

  auto *aif = new QGroupBox("Arterial Input Function (AIF)", KinModTabSheet);
  auto *a = new QHBoxLayout(aif);
  // Radio buttons with the same parent exclude each other, so the group box is what makes these
  // two a pair.
  AIFFromCurveButton = Named(new QRadioButton("AIF from selected curve", aif), "AIFFromCurveButton");
  StdAIF = Named(new QRadioButton("Population based  AIF ", aif), "StdAIF");
  a->addWidget(AIFFromCurveButton);
  a->addWidget(StdAIF);
  v->addWidget(aif);

  StdAIFSpecs = Named(new QGroupBox("Population based AIF: ", KinModTabSheet), "StdAIFSpecs");
  auto *s = new QGridLayout(StdAIFSpecs);
  s->addWidget(new QLabel("Bi-exponential AIF : r1*D*[a1*exp(-m1*t) + a2*exp(-m2*t)]", StdAIFSpecs), 0, 0, 1,
               4);
  s->addWidget(new QLabel("Set a2=0 for mono-exp AIF", StdAIFSpecs), 1, 0, 1, 4);
  // r1, D, m1 and m2 have lower limits above zero, while a1 and a2 may be 0; a2 = 0 selects the
  // mono-exponential form.
  r1SpinEdit = FloatEdit(StdAIFSpecs, "r1SpinEdit", 0.01, 100, 0.1, 4);
  DSpinEdit = FloatEdit(StdAIFSpecs, "DSpinEdit", 0.01, 1, 0.01, 4);
  a1SpinEdit = FloatEdit(StdAIFSpecs, "a1SpinEdit", 0, 10, 0.1, 4);
  a2SpinEdit = FloatEdit(StdAIFSpecs, "a2SpinEdit", 0, 10, 0.1, 4);
  m1SpinEdit = FloatEdit(StdAIFSpecs, "m1SpinEdit", 0.001, 10, 0.001, 4);
  // Four decimals are needed here: the reset value 0.0111 would become 0.01 with a spin box's
  // usual two.
  m2SpinEdit = FloatEdit(StdAIFSpecs, "m2SpinEdit", 0.001, 10, 0.001, 4);
  const std::pair<const char *, QDoubleSpinBox *> edits[] = {{"r1", r1SpinEdit}, {"D", DSpinEdit},
                                                             {"a1", a1SpinEdit}, {"a2", a2SpinEdit},
                                                             {"m1", m1SpinEdit}, {"m2", m2SpinEdit}};
  // Two label and edit pairs to a row. For i = 3, a2, the row is 2 + 3/2 = 3, with the label in
  // column 2 and the edit in column 3. The last row used is 4, so the reset button goes into row
  // 5.
  for (int i = 0; i < 6; ++i) {
    s->addWidget(new QLabel(edits[i].first, StdAIFSpecs), 2 + i / 2, (i % 2) * 2);
    s->addWidget(edits[i].second, 2 + i / 2, (i % 2) * 2 + 1);
  }
  Button1 = Named(new QPushButton("Reset", StdAIFSpecs), "Button1");
  s->addWidget(Button1, 5, 3);
  v->addWidget(StdAIFSpecs);
  v->addStretch(1);
  return KinModTabSheet;
}

// "T1 relaxation": sequence, TR, IR data type, corrections and weighting.
QWidget *TCurveFitFrame::BuildT1RelaxPage() {
  T1RelaxTabSheet = Named(new QWidget(), "T1RelaxTabSheet");
  auto *v = new QVBoxLayout(T1RelaxTabSheet);
  SeqTypeComboBox = Named(new QComboBox(T1RelaxTabSheet), "SeqTypeComboBox");
  // The index is stored as seqType, so the order must match the rules: 0 is inversion recovery and
  // 2 is multi-flip angle.
  SeqTypeComboBox->addItems({"Inversion Recovery (IR)", "Saturation Recovery (SR)", "Multi-flip angle"});
  v->addWidget(SeqTypeComboBox);
  auto *tr = new QHBoxLayout();
  // Kept as a member because it is shown and hidden together with its edit.
  TRLabel = Named(new QLabel("Repetition time (ms):", T1RelaxTabSheet), "TRLabel");
  TRSpinEdit = FloatEdit(T1RelaxTabSheet, "TRSpinEdit", 1, 5000, 10, 1);
  tr->addWidget(TRLabel);
  tr->addWidget(TRSpinEdit);
  v->addLayout(tr);
  IRGroupBox = Named(new QGroupBox("IR data type:", T1RelaxTabSheet), "IRGroupBox");
  auto *ir = new QHBoxLayout(IRGroupBox);
  ModButton = Named(new QRadioButton("Modulus curve", IRGroupBox), "ModButton");
  RealButton = Named(new QRadioButton("Real curve", IRGroupBox), "RealButton");
  ir->addWidget(ModButton);
  ir->addWidget(RealButton);
  v->addWidget(IRGroupBox);
  T1BaselineOffsetBox = Named(new QCheckBox("Baseline offset", T1RelaxTabSheet), "T1BaselineOffsetBox");
  LookLockerCheck = Named(new QCheckBox("Look-Locker correction", T1RelaxTabSheet), "LookLockerCheck");
  InvPulsCorrCheckBox = Named(new QCheckBox("Correct for imperfect inversion pulse (IR)", T1RelaxTabSheet),
                              "InvPulsCorrCheckBox");
  v->addWidget(T1BaselineOffsetBox);
  v->addWidget(LookLockerCheck);
  v->addWidget(InvPulsCorrCheckBox);
  v->addWidget(new QLabel("Least-squares weighting:", T1RelaxTabSheet));
  T1LSQWgtComboBox = Named(new QComboBox(T1RelaxTabSheet), "T1LSQWgtComboBox");
  T1LSQWgtComboBox->addItems(kWeightings);
  v->addWidget(T1LSQWgtComboBox);
  v->addStretch(1);
  return T1RelaxTabSheet;
}

// "Exponential fit": input data, model, baseline correction and weighting.
QWidget *TCurveFitFrame::BuildExpPage() {
  ExpTabSheet = Named(new QWidget(), "ExpTabSheet");
  auto *v = new QVBoxLayout(ExpTabSheet);
  // Data type and model each get a group box of their own. Under one parent the four radio buttons
  // would exclude one another, and choosing a model would clear the data type.
  auto *input = new QGroupBox("Input data type:", ExpTabSheet);
  auto *i = new QVBoxLayout(input);
  MERadioButton = Named(new QRadioButton("Multi-echo (T2/T2* analysis)", input), "MERadioButton");
  DWIRadioButton = Named(new QRadioButton("Multiple b-values (DWI analysis)", input), "DWIRadioButton");
  i->addWidget(MERadioButton);
  i->addWidget(DWIRadioButton);
  v->addWidget(input);
  auto *model = new QGroupBox("Model: ", ExpTabSheet);
  auto *m = new QVBoxLayout(model);
  MonoExpRadioButton = Named(new QRadioButton("Mono-exponential", model), "MonoExpRadioButton");
  BiExpRadioButton = Named(new QRadioButton("Bi-exponential", model), "BiExpRadioButton");
  m->addWidget(MonoExpRadioButton);
  m->addWidget(BiExpRadioButton);
  v->addWidget(model);
  BaselineCorrCheck = Named(new QCheckBox("Apply baseline correction", ExpTabSheet), "BaselineCorrCheck");
  v->addWidget(BaselineCorrCheck);
  v->addWidget(new QLabel("Least-squares weighting:", ExpTabSheet));
  T2LSQWgtComboBox = Named(new QComboBox(ExpTabSheet), "T2LSQWgtComboBox");
  T2LSQWgtComboBox->addItems(kWeightings);
  v->addWidget(T2LSQWgtComboBox);
  v->addStretch(1);
  return ExpTabSheet;
}

// "Linear": the image range.
QWidget *TCurveFitFrame::BuildLinearPage() {
  LinearTabSheet = Named(new QWidget(), "LinearTabSheet");
  auto *v = new QVBoxLayout(LinearTabSheet);
  auto *group = new QGroupBox("Image range to fit: ", LinearTabSheet);
  auto *f = new QFormLayout(group);
  // These limits act when they are edited, not only when a fit starts: each change goes through
  // RangeEdited to the handler for its end of the range.
  LinMinEdit = IntEdit(group, "LinMinEdit", 0, 1000);
  LinMaxEdit = IntEdit(group, "LinMaxEdit", 0, 1000);
  f->addRow("Min:", LinMinEdit);
  f->addRow("Max:", LinMaxEdit);
  v->addWidget(group);
  v->addStretch(1);
  return LinearTabSheet;
}

// "Gamma var": fixed parameters, start values, range and weighting.
QWidget *TCurveFitFrame::BuildGammaVarPage() {
  GammaVarTabSheet = Named(new QWidget(), "GammaVarTabSheet");
  auto *v = new QVBoxLayout(GammaVarTabSheet);
  v->addWidget(new QLabel("Y=C*(t-To)^a*exp(-(t-To)/b)", GammaVarTabSheet));
  FixGammaOnset = Named(new QCheckBox("Fix onset time (To)", GammaVarTabSheet), "FixGammaOnset");
  FixGammaAmpl = Named(new QCheckBox("Fix ampl. scaling factor (C)", GammaVarTabSheet), "FixGammaAmpl");
  v->addWidget(FixGammaOnset);
  v->addWidget(FixGammaAmpl);
  auto *starts = new QFormLayout();
  // Plain text edits without a validator, so the rules may receive an empty or half-typed number.
  // The texts given here last only until the constructor shows the rules' own values.
  GammaVarTissue_aEdit = Named(new QLineEdit("7.00", GammaVarTabSheet), "GammaVarTissue_aEdit");
  GammaVarTissue_bEdit = Named(new QLineEdit("1.00", GammaVarTabSheet), "GammaVarTissue_bEdit");
  GammaVarTissue_cEdit = Named(new QLineEdit("2.00", GammaVarTabSheet), "GammaVarTissue_cEdit");
  starts->addRow("a:", GammaVarTissue_aEdit);
  starts->addRow("b:", GammaVarTissue_bEdit);
  starts->addRow("C:", GammaVarTissue_cEdit);
  v->addLayout(starts);
  auto *range = new QHBoxLayout();
  range->addWidget(new QLabel("Image range to fit: :", GammaVarTabSheet));
  GammaVarMinRangeEdit = IntEdit(GammaVarTabSheet, "GammaVarMinRangeEdit", 0, 1000);
  GammaVarMaxRangeEdit = IntEdit(GammaVarTabSheet, "GammaVarMaxRangeEdit", 0, 1000);
  range->addWidget(GammaVarMinRangeEdit);
  range->addWidget(GammaVarMaxRangeEdit);
  v->addLayout(range);
  auto *weight = new QHBoxLayout();
  weight->addWidget(new QLabel("Use  LSQ weighting of: ", GammaVarTabSheet));
  LSQWeightSpinEdit = IntEdit(GammaVarTabSheet, "LSQWeightSpinEdit", 0, 100);
  weight->addWidget(LSQWeightSpinEdit);
  weight->addWidget(new QLabel("percent", GammaVarTabSheet));
  v->addLayout(weight);
  auto *wrange = new QHBoxLayout();
  wrange->addWidget(new QLabel("for image range:", GammaVarTabSheet));
  LSQWMinSpinEdit = IntEdit(GammaVarTabSheet, "LSQWMinSpinEdit", 0, 1000);
  LSQWMaxSpinEdit = IntEdit(GammaVarTabSheet, "LSQWMaxSpinEdit", 0, 1000);
  wrange->addWidget(LSQWMinSpinEdit);
  wrange->addWidget(LSQWMaxSpinEdit);
  v->addLayout(wrange);
  v->addStretch(1);
  return GammaVarTabSheet;
}

// "Pre-process": the low-pass temporal filter.
QWidget *TCurveFitFrame::BuildPreProcessPage() {
  PreProcessTabSheet = Named(new QWidget(), "PreProcessTabSheet");
  auto *v = new QVBoxLayout(PreProcessTabSheet);
  v->addWidget(new QLabel("Low-pass temporal filter: ", PreProcessTabSheet));
  auto *row = new QHBoxLayout();
  row->addWidget(new QLabel("NONE", PreProcessTabSheet));
  TempSmoothTrackBar = Named(new QSlider(Qt::Horizontal, PreProcessTabSheet), "TempSmoothTrackBar");
  // The value is a percentage and stops at 95, short of full smoothing.
  TempSmoothTrackBar->setRange(0, 95);
  TempSmoothTrackBar->setSingleStep(2);
  TempSmoothTrackBar->setTickInterval(5);
  TempSmoothTrackBar->setTickPosition(QSlider::TicksBelow);
  row->addWidget(TempSmoothTrackBar, 1);
  row->addWidget(new QLabel("MAX", PreProcessTabSheet));
  v->addLayout(row);
  FilterLabel = Named(new QLabel("0%", PreProcessTabSheet), "FilterLabel");
  v->addWidget(FilterLabel);
  v->addStretch(1);
  return PreProcessTabSheet;
}

// Four routes lead from here. Ordinary controls run the whole update cycle, range edits call one
// rules method, the slider has its own handler, and the push buttons act directly. The frame is
// the context object of each connection, so none fires after it is gone.
void TCurveFitFrame::ConnectHandlers() {
  connect(HideButton, &QPushButton::clicked, this, [this] { End(); });
  connect(FitBitBtn, &QPushButton::clicked, this, [this] { FitCurveExecute(); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // The controls are read before the reset, so that showing the full set afterwards does not
    // undo edits elsewhere in the frame.
    ReadControls();
    fRules.Reset();
    ShowControls();
  });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { Changed(); });
  for (QComboBox *c : {KineticModelComboBox, SeqTypeComboBox, T1LSQWgtComboBox, T2LSQWgtComboBox})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Changed(); });
  // Both buttons of a radio pair are listed, so one switch can run Changed() twice, once for each
  // button that toggles.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           FixVpCheckBox, AutoDetectAIFDelayCheckBox, SetUpSlopeCheckBox, AIFFromCurveButton, StdAIF,
           ModButton, RealButton, T1BaselineOffsetBox, LookLockerCheck, InvPulsCorrCheckBox, MERadioButton,
           DWIRadioButton, MonoExpRadioButton, BiExpRadioButton, BaselineCorrCheck, FixGammaOnset,
           FixGammaAmpl})
    connect(b, &QAbstractButton::toggled, this, [this] { Changed(); });
  for (QDoubleSpinBox *e : {FixedVpSpinEdit, TissueDelayEdit, HctFactSpinEdit, r1SpinEdit, DSpinEdit,
                            a1SpinEdit, a2SpinEdit, m1SpinEdit, m2SpinEdit, TRSpinEdit})
    connect(e, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { Changed(); });
  // textChanged also fires when the program sets the text, so these edits rely on fWriting to tell
  // a write-back from typing.
  for (QLineEdit *e : {GammaVarTissue_aEdit, GammaVarTissue_bEdit, GammaVarTissue_cEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
  // Ties a spin box to the rules method that handles its range. The two kinetic edits share one
  // method, while the linear page has one for each end.
  const auto range = [this](QSpinBox *e, void (TCurveFitFrameRules::*handler)()) {
    connect(e, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, handler] { RangeEdited(handler); });
  };
  range(KinModMinRangeEdit, &TCurveFitFrameRules::KinModRangeChanged);
  range(KinModMaxRangeEdit, &TCurveFitFrameRules::KinModRangeChanged);
  // The weighting percentage is not a range, but it takes the same route as the limits beside it.
  for (QSpinBox *e :
       {GammaVarMinRangeEdit, GammaVarMaxRangeEdit, LSQWMinSpinEdit, LSQWMaxSpinEdit, LSQWeightSpinEdit})
    range(e, &TCurveFitFrameRules::GammaVarRangeChanged);
  range(LinMinEdit, &TCurveFitFrameRules::LinMinChanged);
  range(LinMaxEdit, &TCurveFitFrameRules::LinMaxChanged);
  connect(TempSmoothTrackBar, &QSlider::valueChanged, this, [this](int position) {
    if (fWriting)
      return;
    ReadControls();
    fRules.SmoothingChanged(position);
    // Needed here because the handler changes the text beside the slider: position 25 gives "25
    // %".
    ShowControls();
  });
}

// Qt delivers the signals of ShowControls' own writes at once, while fWriting is still set, so
// they end here.
void TCurveFitFrame::Changed() {
  if (fWriting)
    return;
  FitCurveUpdate();
}

// Reads the controls first, so the handler sees the new value together with the other end of the
// range. The widgets are not refreshed here; corrected values arrive through onRangesWritten or
// with the next timed update.
void TCurveFitFrame::RangeEdited(void (TCurveFitFrameRules::*handler)()) {
  if (fWriting)
    return;
  ReadControls();
  (fRules.*handler)();
}

// Copies what the user can change. The enabled and visible flags travel only the other way, from
// the rules to the widgets, so a new control needs a line here and one in ShowControls; with only
// one of them its value is either lost or overwritten.
void TCurveFitFrame::ReadControls() {
  CurveFitControls &c = fRules.controls;
  c.page = static_cast<CurveFitPage>(PageControl->currentIndex());
  c.kineticIndex = KineticModelComboBox->currentIndex();
  c.fixVp = FixVpCheckBox->isChecked();
  c.fixedVp = FixedVpSpinEdit->value();
  c.autoDelay = AutoDetectAIFDelayCheckBox->isChecked();
  c.tissueDelay = TissueDelayEdit->value();
  c.hematocrit = HctFactSpinEdit->value();
  c.washIn = SetUpSlopeCheckBox->isChecked();
  c.kinMin = KinModMinRangeEdit->value();
  c.kinMax = KinModMaxRangeEdit->value();
  c.aifFromCurve = AIFFromCurveButton->isChecked();
  c.stdAIF = StdAIF->isChecked();
  c.r1 = r1SpinEdit->value();
  c.D = DSpinEdit->value();
  c.a1 = a1SpinEdit->value();
  c.a2 = a2SpinEdit->value();
  c.m1 = m1SpinEdit->value();
  c.m2 = m2SpinEdit->value();
  c.seqType = SeqTypeComboBox->currentIndex();
  c.tr = TRSpinEdit->value();
  // One button is enough to read a pair: RealButton, DWIRadioButton and MonoExpRadioButton are not
  // read, since each is the opposite of its sibling.
  c.modulus = ModButton->isChecked();
  c.baselineOffset = T1BaselineOffsetBox->isChecked();
  c.lookLocker = LookLockerCheck->isChecked();
  c.invPulse = InvPulsCorrCheckBox->isChecked();
  c.t1Weighting = T1LSQWgtComboBox->currentIndex();
  c.multiEcho = MERadioButton->isChecked();
  c.biExp = BiExpRadioButton->isChecked();
  c.baselineCorr = BaselineCorrCheck->isChecked();
  c.t2Weighting = T2LSQWgtComboBox->currentIndex();
  c.linMin = LinMinEdit->value();
  c.linMax = LinMaxEdit->value();
  c.fixOnset = FixGammaOnset->isChecked();
  c.fixAmplitude = FixGammaAmpl->isChecked();
  c.gammaA = GammaVarTissue_aEdit->text().toStdString();
  c.gammaB = GammaVarTissue_bEdit->text().toStdString();
  c.gammaC = GammaVarTissue_cEdit->text().toStdString();
  c.gammaMin = GammaVarMinRangeEdit->value();
  c.gammaMax = GammaVarMaxRangeEdit->value();
  c.lsqWeight = LSQWeightSpinEdit->value();
  c.lsqMin = LSQWMinSpinEdit->value();
  c.lsqMax = LSQWMaxSpinEdit->value();
  c.smoothing = TempSmoothTrackBar->value();
}

void TCurveFitFrame::ShowControls() {
  // A reference to the live controls, not a copy, so nothing may run ReadControls until the last
  // value is written.
  const CurveFitControls &c = fRules.controls;
  // The old state is saved and restored instead of simply cleared, so that a call nested in
  // another write leaves the outer one still protected.
  const bool writing = fWriting;
  // Without the flag, the first widget to change would trigger an update, and its ReadControls
  // would replace the values still to be written with the old ones in the widgets.
  fWriting = true;
  Put(PageControl, c.page);
  Put(KineticModelComboBox, c.kineticIndex);
  Put(FixVpCheckBox, c.fixVp);
  FixVpCheckBox->setEnabled(c.fixVpEnabled);
  Put(FixedVpSpinEdit, c.fixedVp);
  FixedVpSpinEdit->setEnabled(c.fixedVpEnabled);
  Put(AutoDetectAIFDelayCheckBox, c.autoDelay);
  AutoDetectAIFDelayCheckBox->setEnabled(c.autoDelayEnabled);
  Put(TissueDelayEdit, c.tissueDelay);
  TissueDelayEdit->setEnabled(c.tissueDelayEnabled);
  Put(HctFactSpinEdit, c.hematocrit);
  Put(SetUpSlopeCheckBox, c.washIn);
  Put(KinModMinRangeEdit, c.kinMin);
  Put(KinModMaxRangeEdit, c.kinMax);
  KinModMinRangeEdit->setEnabled(c.kinRangeEnabled);
  KinModMaxRangeEdit->setEnabled(c.kinRangeEnabled);
  // These two come from separate flags. If both are false, the checked button stays as it is; if
  // both are true, the second write wins.
  Put(StdAIF, c.stdAIF);
  Put(AIFFromCurveButton, c.aifFromCurve);
  AIFFromCurveButton->setEnabled(c.aifFromCurveEnabled);
  StdAIFSpecs->setVisible(c.stdAIFSpecsVisible);
  Put(r1SpinEdit, c.r1);
  Put(DSpinEdit, c.D);
  Put(a1SpinEdit, c.a1);
  Put(a2SpinEdit, c.a2);
  Put(m1SpinEdit, c.m1);
  Put(m2SpinEdit, c.m2);
  Put(SeqTypeComboBox, c.seqType);
  Put(TRSpinEdit, c.tr);
  TRLabel->setVisible(c.trVisible);
  TRSpinEdit->setVisible(c.trVisible);
  IRGroupBox->setVisible(c.irGroupVisible);
  // Both halves are written. With modulus false while ModButton is checked, this line has no
  // effect, and the next one checks RealButton, which unchecks ModButton.
  Put(ModButton, c.modulus);
  Put(RealButton, !c.modulus);
  Put(T1BaselineOffsetBox, c.baselineOffset);
  T1BaselineOffsetBox->setEnabled(c.baselineOffsetEnabled);
  Put(LookLockerCheck, c.lookLocker);
  LookLockerCheck->setEnabled(c.lookLockerEnabled);
  Put(InvPulsCorrCheckBox, c.invPulse);
  InvPulsCorrCheckBox->setEnabled(c.invPulseEnabled);
  Put(T1LSQWgtComboBox, c.t1Weighting);
  Put(MERadioButton, c.multiEcho);
  Put(DWIRadioButton, !c.multiEcho);
  Put(MonoExpRadioButton, !c.biExp);
  Put(BiExpRadioButton, c.biExp);
  Put(BaselineCorrCheck, c.baselineCorr);
  Put(T2LSQWgtComboBox, c.t2Weighting);
  Put(LinMinEdit, c.linMin);
  Put(LinMaxEdit, c.linMax);
  Put(FixGammaOnset, c.fixOnset);
  Put(FixGammaAmpl, c.fixAmplitude);
  Put(GammaVarTissue_aEdit, c.gammaA);
  Put(GammaVarTissue_bEdit, c.gammaB);
  Put(GammaVarTissue_cEdit, c.gammaC);
  Put(GammaVarMinRangeEdit, c.gammaMin);
  Put(GammaVarMaxRangeEdit, c.gammaMax);
  Put(LSQWeightSpinEdit, c.lsqWeight);
  Put(LSQWMinSpinEdit, c.lsqMin);
  Put(LSQWMaxSpinEdit, c.lsqMax);
  Put(TempSmoothTrackBar, c.smoothing);
  // A label sends no change signal, so it is simply set each time.
  FilterLabel->setText(QString::fromStdString(c.filterLabel));
  FitBitBtn->setEnabled(c.fitEnabled);
  fWriting = writing;
}

// The full cycle of read, apply rules and show, used by the timer, the ordinary controls and the
// constructor. Reading comes first, since showing would otherwise put the old values back over a
// fresh edit.
void TCurveFitFrame::FitCurveUpdate() {
  if (fWriting)
    return;
  ReadControls();
  fRules.Update();
  ShowControls();
}

// Takes the controls as they are at the click and starts the fit. The report does not come back as
// a result here: it arrives through fitReport(), for which the frame installed itself as sink.
void TCurveFitFrame::FitCurveExecute() {
  ReadControls();
  fRules.FitCurve();
}

// Appends to the open results window, so successive fits collect in one place, and makes a window
// only when there is none.
void TCurveFitFrame::fitReport(TDataModDomain &, TCurveFitUnit &unit) {
  if (!fResults) {
    // Without a parent it is a top-level window of its own, which the destructor and End()
    // therefore delete explicitly.
    fResults = new TDataModResultsWin(nullptr);
    // Forgetting the window on close makes the next report start an empty one. The callback holds
    // this frame's pointer, so the window must not outlive the frame.
    fResults->onClosed = [this] { fResults = nullptr; };
  }
  std::vector<std::string> lines;
  DisplayCurveFitResults(unit, lines);
  fResults->AddLines(lines);
}

// Differs from QWidget::setParent(), which it hides: a null parent or a plain QObject is refused
// with an exception, before anything has changed. Detaching therefore has to name the QWidget
// version, as Leave() does.
void TCurveFitFrame::setParent(QObject *parent) {
  auto *panel = qobject_cast<QWidget *>(parent);
  if (!panel)
    throw plat::Exception("TCurveFitFrame::setParent():\tImproper parent (not TWinControl).");
  // A repeated request for the same panel must not add the frame to the layout again or hide it.
  if (parentWidget() == panel)
    return;
  // Qt hides a widget when its parent changes, so Show() has to follow.
  QWidget::setParent(panel);
  // The frame fills its panel.
  QLayout *layout = panel->layout();
  // A layout the panel already has is reused. The one made here belongs to the panel and stays
  // there for the next frame.
  if (!layout) {
    layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(this);
}

// A widget without a parent would open as a separate window, so that case is refused. The width is
// passed on only if there is a domain to receive it.
void TCurveFitFrame::Show() {
  if (!parentWidget())
    throw plat::Exception("TCurveFitFrame::Show():\tMissing parent.");
  show();
  if (domain())
    domain()->setFrameWidth(width());
}

// Gives up the frame's place: getInstance() can build a successor, and the panel no longer lays
// out, counts or deletes this one. The object itself lives on, so the caller has to see to its
// deletion.
void TCurveFitFrame::Leave() {
  if (gFrame == this)
    gFrame = nullptr;
  if (QWidget *panel = parentWidget(); panel && panel->layout())
    panel->layout()->removeWidget(this);
  QWidget::setParent(nullptr);
}

void TCurveFitFrame::End() {
  // Stopped first, since the event loop may still run before the deletion, and a timed update must
  // not act on rules that have ended.
  fUpdateTimer->stop();
  fRules.End();
  delete fResults.data();
  hide();
  Leave();
  // Deferred because End() runs inside the clicked signal of HideButton, a child of this frame;
  // deleting at once would destroy the button while it is still sending.
  deleteLater();
}
