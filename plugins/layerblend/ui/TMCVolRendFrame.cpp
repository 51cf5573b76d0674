/*
 * Binds the widgets of one analysis panel to an MCVolRendPanel that knows nothing of Qt widgets.
 * The two meet in the panel's MCPanelControls: Gather copies the widgets into it, Scatter copies
 * it back out, and the panel's handlers work on that copy. Connect wires the widgets' signals to
 * the handlers by way of On, which lets none through until the panel has a domain. A timer also
 * calls the panel's ActionsUpdate, bound or not. What a widget cannot report back, such as the
 * icon or palette strip it shows, the frame remembers in its own fShown fields.
 */
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/mcshared/ui/TwinFormParts.h"
#include "plugins/mcshared/ui/TwinFrameDialogs.h"

#include "parameters/MCAttrib.h"
#include "parameters/ui/TValuesListForm.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Exception.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"

#include <cmath>
#include <map>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

using namespace twin_form;

// setChecked emits toggled but not clicked, and the check boxes wired in Connect listen to
// clicked, so writing a state from here does not run their handlers.
void Put(QCheckBox *b, const PanelCheck &c) {
  if (b->isChecked() != c.on)
    b->setChecked(c.on);
  b->setEnabled(c.enabled);
}
// A radio button is only ever switched on here. Qt does not let the checked button of an exclusive
// group be unchecked directly; it goes off when a sibling goes on. With PopAIF off and UserDefAIF
// on, the first call leaves the state alone and the second moves the mark. If the state has no
// button on, the old mark stays.
void Put(QRadioButton *b, const PanelCheck &c) {
  if (c.on && !b->isChecked())
    b->setChecked(true);
  b->setEnabled(c.enabled);
}
// Takes any button kind, so check boxes and radio buttons share one way back into a PanelCheck,
// with the enabled state travelling beside the mark.
PanelCheck Get(const QAbstractButton *b) { return {b->isChecked(), b->isEnabled()}; }

// The intensity chart of the panel for its curve handlers: the marker and
// the region's curve.
class FrameCurveChart : public TwinFrameCurveChart {
public:
  // Keeps a reference to the controls, not a copy, so the object holding them has to outlive any
  // redraw.
  FrameCurveChart(RoiChart *chart, const MCPanelControls &controls)
      : TwinFrameCurveChart(chart), c(controls) {}
  // Lets a handler show new curve points while it is still running, ahead of the next Scatter.
  // ScatterCurves puts the same two series at the same indexes, but without the NumberScans step.
  void Redraw() override {
    TwinPutSeries(chart, 0, c.markerSeries);
    TwinPutSeries(chart, 1, c.roiSeries);
    NumberScans(c.roiSeries);
  }

private:
  // Refers to the controls inside fPanel, so a redraw sees what the handler has just stored there.
  const MCPanelControls &c;
};

} // namespace

// The shared frame, null before the first getInstance and again once that frame is destroyed.
TMCVolRendFrame *TMCVolRendFrame::sInstance = nullptr;

// Builds the frame on first use and without a parent, so no Qt parent deletes it until it is given
// one. Whoever deletes it, the destructor clears the pointer, and the next call builds a fresh
// frame with fresh panel state.
TMCVolRendFrame *TMCVolRendFrame::getInstance() {
  if (!sInstance)
    sInstance = new TMCVolRendFrame(nullptr);
  return sInstance;
}

// Does nothing harmful when there is no instance, since deleting null is allowed. The frame's
// destructor has normally cleared the pointer already by the time it is cleared here.
void TMCVolRendFrame::deleteInstance() {
  delete sInstance;
  sInstance = nullptr;
}

// The order matters. BuildForm makes the widgets that the later steps touch, CreateBitmaps reads
// the palette box, Scatter writes the panel's starting values, and Connect comes after it.
TMCVolRendFrame::TMCVolRendFrame(QWidget *owner)
    : QWidget(owner), fPanel(std::make_unique<MCVolRendPanel>()) {
  setObjectName("MCVolRendFrame");
  BuildForm();
  CreateBitmaps();
  ChartPanel->hide();
  HistPanel->hide();
  MCVolRendPanel &p = *fPanel;
  p.decimalPoint = QLocale().decimalPoint().toLatin1();
  // The form edits through the address of the caller's vector, so the vector must stay alive until
  // exec returns. exec runs its own event loop, which means the idle timer keeps firing while the
  // dialog is open. The result is true only when the user accepts.
  p.valuesDialog = [this](std::vector<float> &values, const std::string &caption, const std::string &prompt,
                          bool first, bool second) {
    TValuesListForm form(this, &values, QString::fromStdString(caption), QString::fromStdString(prompt),
                         first, second);
    return form.exec() == QDialog::Accepted;
  };
  // The frame owns both chart adapters and the panel gets bare pointers to them, which is why the
  // destructor resets those pointers first.
  fCurveChart = std::make_unique<FrameCurveChart>(ROIIntensityChart, p.controls);
  p.chart = fCurveChart.get();
  fHistChart = std::make_unique<TwinFrameHistChart>(fHistoChart, p.controls);
  p.histOptionsDialog = [this] { TwinHistOptionsDialog(this, fHistoChart, *MCAttrib::GetInstance()); };
  p.histChart = fHistChart.get();
  p.fileDialog = [this](const PanelFileDialog &request, std::string &path) {
    return TwinFileDialog(this, request, path);
  };
  // These give the panel the same two copies the frame uses, so it can take in the widgets'
  // current values and show its results around work that no widget signal started.
  p.beforeNotification = [this] { Gather(); };
  p.afterNotification = [this] { Scatter(); };
  // Runs before Connect, so the value changes it causes find none of Connect's handlers attached.
  Scatter();
  Connect();
  // The action list's idle update.
  fIdle = new QTimer(this);
  // Five updates a second. The timer is a child of the frame and goes away with it.
  fIdle->setInterval(200);
  connect(fIdle, &QTimer::timeout, this, &TMCVolRendFrame::IdleUpdate);
  fIdle->start();
}

// Unlike the handlers made by On, this does not test fMCDomain, so ActionsUpdate also runs on a
// panel that is not bound yet and has to cope with that.
void TMCVolRendFrame::IdleUpdate() {
  Run([this] { fPanel->ActionsUpdate(); });
}

// The action borrows its state from the button that updates the lesion statistics, so the two are
// available together. A null sender is ignored.
void TMCVolRendFrame::ShowHistogramActionUpdate(QAction *sender) {
  if (sender)
    sender->setEnabled(UpdateLesionStatsBitBtn->isEnabled());
}

// The body runs before the members are destroyed, so the panel loses its chart pointers while both
// adapters still exist and cannot draw through them during teardown.
TMCVolRendFrame::~TMCVolRendFrame() {
  fPanel->chart = nullptr;
  fPanel->histChart = nullptr;
  QWidget::setParent(nullptr);
  // The constructor does not register itself in sInstance, so a frame made outside getInstance
  // must leave the shared pointer alone when it goes.
  if (sInstance == this)
    sInstance = nullptr;
  fBitmaps.clear();
}

void TMCVolRendFrame::CreateBitmaps() {
  // Each entry pairs an icon number with the buttons that start out showing it. Icon 5 has no
  // button because the two show buttons begin closed, with icon 2; it is put on them later, when
  // their chart opens. Icon 5 stands first and icon 2 second, matching glyph codes 0 and 1.
  TwinCreateGlyphs(
      {{5, {}},
       {2, {ShowRoiIntensityBitBtn, ShowHistBitBtn}},
       {11, {CopyCurvesBitBtn, CopyDataBitBtn}},
       {47, {ProcessBitBtn}},
       {69, {RegLesionMask}},
       {12, {CheckCoregBitBtn}},
       {61, {MPRWinLevelResetBitBtn, FuncWinLevelResetBitBtn, OvlWinLevelResetBitBtn, CoregResetBitBtn}},
       {8, {ExitSegmBitBtn}}},
      fBitmaps);
  ShowRoiIntensityBitBtn->setText("Show ROI Intensity curve");
  ShowHistBitBtn->setText("Show histogram");

  // The palette strips, in the palette box's order.
  for (int index = 0; index < PalComboBox->count(); ++index) {
    const PaletteType type = MCVolRendPanel::PaletteOfIndex(index);
    QImage strip(130, 20, QImage::Format_RGB32);
    strip.fill(Qt::black);
    // A palette that cannot be read costs only its colours. The strip was filled with black
    // beforehand, so it can still be stored, and the loop goes on to the next entry.
    try {
      const PaletteEntries entries = TPaletteManager::GetInstance()->GetPaletteEntries(type);
      if (!entries.empty()) {
        QPainter painter(&strip);
        for (int x = 0; x < strip.width(); ++x) {
          // Stretches or thins the palette over the strip's 130 columns. With 256 entries, column
          // 0 takes entry 0, column 65 takes entry 128 and column 129 takes entry 254. The column
          // is always less than the width, so the index stays below the entry count.
          const PaletteEntry &e = entries[static_cast<size_t>(x) * entries.size() / strip.width()];
          painter.setPen(QColor(e.red, e.green, e.blue));
          painter.drawLine(x, 0, x, strip.height() - 1);
        }
      }
    } catch (const std::exception &) {
      // No palette files: the strip stays black.
    }
    // Appended even when the palette failed or was empty, so that strip n always belongs to entry
    // n of the palette box. Skipping one would shift all the strips after it.
    PalImageList.push_back(strip);
  }
  ColorBar->setStyleSheet("background-color: black;");
  // Takes the second strip, so the palette box has to hold at least two entries by now.
  ColorBar->setPixmap(QPixmap::fromImage(PalImageList[1]));
}

// Overwrites the panel's copy with what the widgets show. A value changed in the controls but not
// yet written out by Scatter is lost for the fields read here.
void TMCVolRendFrame::Gather() {
  GatherDisplay();
  GatherStats();
  GatherLesionPage(fPanel->controls);
  GatherCurves();
  GatherPerfusion();
}

void TMCVolRendFrame::GatherDisplay() {
  MCPanelControls &c = fPanel->controls;
  c.page = TabControl->currentIndex();
  c.lesionSegmSheetEnabled = LesionSegmSheet->isEnabled();
  c.MPRwMax = MPRwMaxSpinEdit->value();
  c.MPRwMin = MPRwMinSpinEdit->value();
  c.FwMax = FwMaxSpinEdit->value();
  c.FwMin = FwMinSpinEdit->value();
  // The reset button stands for the whole functional window group. ScatterDisplay applies this one
  // flag to both edits, the button and its action, so they cannot drift apart.
  c.FuncWinEnabled = FuncWinLevelResetBitBtn->isEnabled();
  c.LinkLW = LinkLWCheckBox->isChecked();
  c.LinkZoom = LinkZoomCheckBox->isChecked();
  // Only the On button is read. The Off button is its opposite, and ScatterDisplay derives it by
  // negation.
  c.MPRIntplOn = MPRIntplOn->isChecked();
  c.XTrans = XTransSpinEdit->value();
  c.YTrans = YTransSpinEdit->value();
  c.ZTrans = ZTransSpinEdit->value();
  c.XRot = XRotSpinEdit->value();
  c.YRot = YRotSpinEdit->value();
  c.ZRot = ZRotSpinEdit->value();
  // isHidden reports whether the panel itself was hidden, whereas isVisible is also false when a
  // parent is not showing. With isVisible, an open panel on a tab page in the background would be
  // read as closed, and the next Scatter would really close it.
  c.CoregPanelVisible = !CoregPanel->isHidden();
  c.checkCoregCaption = CheckCoregBitBtn->text().toStdString();
  c.ovlWMax = ovlWMaxSpinEdit->value();
  c.ovlWMin = ovlWMinSpinEdit->value();
  c.OvlWinPos = OvlWinMinMaxTrackBar->value();
  // The slider's limits go one way, from widget to panel. ScatterDisplay writes the position but
  // not the range.
  c.OvlWinLow = OvlWinMinMaxTrackBar->minimum();
  c.OvlWinHigh = OvlWinMinMaxTrackBar->maximum();
  c.CurrentOvlWinLWText = CurrentOvlWinLW->text().toStdString();
  c.PalIndex = PalComboBox->currentIndex();
  // The label holds only a picture, from which no index can be read, so the frame reports the
  // strip it last put there.
  c.ColorBarIndex = fShownColorBar;
  c.OvlOpacityPos = OvlOpacityTrackBar->value();
  c.CurrentOvlName = CurrentOvlName->text().toStdString();
  c.ToggleOvlEnabled = ToggleOvlBitBtn->isEnabled();
  c.ToggleOvlCaption = ToggleOvlBitBtn->text().toStdString();
  c.ShowMaskAsVolRendEnabled = ShowMaskAsVolRendAction->isEnabled();
  c.OvlPxCutoff = OvlPxCutoffSpinEdit->value();
  c.ExcludeAbove = ExcludeAboveCheckBox->isChecked();
  c.ExclNeg = ExclNegCheckBox->isChecked();
  c.OvlPxValText = OvlPxValEdit->text().toStdString();
}

// "ROI stats" and "Lesion stats".
void TMCVolRendFrame::GatherStats() {
  MCPanelControls &c = fPanel->controls;
  GatherRoiPages(c);
  c.RoiSourceEnabled = RoiSourceAction->isEnabled();
  // Codes the scope as 0 for the mask, 1 for the VOI and 2 for everything else. The last button is
  // not asked, so 2 is also the answer when none of the three is checked. ScatterStats uses the
  // same codes.
  c.StatsScope = StatsScopeMaskRadioButton->isChecked() ? 0 : StatsScopeVOIRadioButton->isChecked() ? 1 : 2;
  c.ExclZeroValPx = ExclZeroValPxCheckBox->isChecked();
  // The list is rebuilt on each pass. Without the clear, the names would pile up every time the
  // widgets are read.
  c.LesionStatsIPDataItems.clear();
  for (int i = 0; i < LesionStatsIPDataComboBox->count(); ++i)
    c.LesionStatsIPDataItems.push_back(LesionStatsIPDataComboBox->itemText(i).toStdString());
  c.LesionStatsIPDataIndex = LesionStatsIPDataComboBox->currentIndex();
  c.histFrequencyAxisTitle = fHistoChart->LeftTitle().toStdString();
  c.LesionDecimals = DecimalsSpinEdit->value();
  c.LesionMeanText = MeanEdit->text().toStdString();
  c.LesionMedianText = MedianEdit->text().toStdString();
  c.LesionSDText = SDEdit->text().toStdString();
  c.LesionMaxText = MaxEdit->text().toStdString();
  c.LesionMinText = MinEdit->text().toStdString();
  c.LesionSkewnessText = SkewnessEdit->text().toStdString();
  c.LesionKurtosisText = KurtosisEdit->text().toStdString();
  c.LesionVoxelCountText = VoxelCountEdit->text().toStdString();
  c.ShowHistCaption = ShowHistBitBtn->text().toStdString();
  // Like the palette strip, the icon on a button cannot be read back as a number, so the
  // remembered code is used: 0 for icon 5, otherwise icon 2.
  c.ShowHistGlyph = fShownHistGlyph;
  c.HistPanelVisible = !HistPanel->isHidden();
  c.ShowHistEnabled = ShowHistBitBtn->isEnabled();
}

// "Dynamic ROI analysis": the curve's controls and the intensity chart.
void TMCVolRendFrame::GatherCurves() {
  MCPanelControls &c = fPanel->controls;
  c.ChartPanelVisible = !ChartPanel->isHidden();
  c.ShowRoiIntensityEnabled = ShowRoiIntensityBitBtn->isEnabled();
  c.ShowRoiIntensityCaption = ShowRoiIntensityBitBtn->text().toStdString();
  c.ShowRoiIntensityGlyph = fShownGlyph;
  c.ShowLesionMaskCurveEnabled = ShowLesionMaskCurveBitBtn->isEnabled();
  c.leftAxisTitle = ROIIntensityChart->LeftTitle().toStdString();
  c.baselineMaxText = baselineMaxEdit->text().toStdString();
  c.maxTTPText = maxTTPEdit->text().toStdString();
  c.LastImgText = LastImgEdit->text().toStdString();
  c.MEDispIndex = MEDispComboBox->currentIndex();
  c.MEDispEnabled = MEDispComboBox->isEnabled();
  c.SIConvIndex = SIConvComboBox->currentIndex();
  c.SIConvEnabled = SIConvComboBox->isEnabled();
  c.LinearSIR1Conv = LinearSIR1ConvCheckBox->isChecked();
  c.BaselineT1 = BaselineT1SpinEdit->value();
  // Copies a chart series into plain number pairs, in order. A series that does not exist gives an
  // empty list.
  auto points = [](const RoiChartSeries *s) {
    std::vector<std::pair<double, double>> out;
    if (s)
      for (const QPointF &p : s->points)
        out.emplace_back(p.x(), p.y());
    return out;
  };
  // Series 0 is the marker and series 1 the region's curve, the same numbering
  // FrameCurveChart::Redraw and ScatterCurves use. A change to one has to be made in all three.
  c.markerSeries = points(ROIIntensityChart->Series(0));
  c.roiSeries = points(ROIIntensityChart->Series(1));
}

// "Perfusion Analysis" and "Image format".
void TMCVolRendFrame::GatherPerfusion() {
  MCPanelControls &c = fPanel->controls;
  // For these boxes the enabled state is gathered with the mark, because Put writes both back.
  // Reading the mark alone would leave Scatter setting a stale enabled state.
  c.K12 = Get(K12CheckBox);
  c.K21 = Get(K21CheckBox);
  c.Vp = Get(VpCheckBox);
  c.Ve = Get(VeCheckBox);
  c.BF = Get(BFCheckBox);
  c.WashIn = Get(WashInCheckBox);
  c.WashOut = Get(WashOutCheckBox);
  c.ModelSelection = Get(ModelSelectionCheckBox);
  c.R2Peak = Get(R2PeakCheckBox);
  c.R2AUC = Get(R2AUCCheckBox);
  c.R2BF = Get(R2BFCheckBox);
  c.RemoveOutl = RemoveOutlCheckBox->isChecked();
  c.SpatSmooth = SpatSmoothCheckBox->isChecked();
  c.ExcludeLatePeaks = ExcludeLatePeaksCheckBox->isChecked();
  c.NoiseLevelMax = SetNoiseLevelTrackBar->maximum();
  c.NoiseLevelPos = SetNoiseLevelTrackBar->value();
  c.NoiseLevelText = NoiseLevelLabel->text().toStdString();
  c.ShowNoiseLevelEnabled = ShowNoiseLevelCheckBox->isEnabled();
  c.ShowNoiseLevel = ShowNoiseLevelCheckBox->isChecked();
  c.KinModelIndex = KinModelComboBox->currentIndex();
  c.PixelWiseDelay = PixelWiseDelayCheckBox->isChecked();
  c.PopAIF = Get(PopAIFRadioButton);
  c.UserDefAIF = Get(UserDefAIFRadioButton);
  c.MaskScope = Get(MaskScopeRadioButton);
  c.VoiScope = Get(VoiScopeRadioButton);
  c.WholeImageScope = Get(WholeImageScopeRadioButton);
  // The action is read for both itself and ProcessBitBtn, which ScatterPerfusion sets from the
  // same flag.
  c.ProcessEnabled = ProcessAction->isEnabled();
  c.TEcount = TEcountSpinEdit->value();
  c.TESortIndex = TESortComboBox->currentIndex();
  c.TempRes = TempResLMDExtSpinEdit->value();
  c.Flip = FlipSpinEdit->value();
  c.TR = TRSpinEdit->value();
  c.TD = TDSpinEdit->value();
  c.UseDcmPar = UseDcmParCheckBox->isChecked();
}

void TMCVolRendFrame::Scatter() {
  // Setting spin boxes and sliders emits valueChanged at once, inside these calls, and many of
  // those signals are wired to handlers. The flag is up for exactly that time, so a signal caused
  // by the frame's own writing can be told from one caused by the user. New setters belong between
  // the two assignments.
  fWriting = true;
  ScatterDisplay();
  ScatterStats();
  ScatterLesionPage(fPanel->controls);
  ScatterCurves();
  ScatterPerfusion();
  fWriting = false;
}

// The page shown, "Display options" and "Overlay".
void TMCVolRendFrame::ScatterDisplay() {
  const MCPanelControls &c = fPanel->controls;
  if (TabControl->currentIndex() != c.page)
    TabControl->setCurrentIndex(c.page);
  LesionSegmSheet->setEnabled(c.lesionSegmSheetEnabled);
  // The tab buttons are numbered by page, and the page and its button have to be disabled
  // together. A group without a button of that number returns null and is skipped.
  if (QAbstractButton *b = fTabButtons->button(MCPanelControls::pgLesionSegmentation))
    b->setEnabled(c.lesionSegmSheetEnabled);
  Put(MPRwMaxSpinEdit, c.MPRwMax);
  Put(MPRwMinSpinEdit, c.MPRwMin);
  Put(FwMaxSpinEdit, c.FwMax);
  Put(FwMinSpinEdit, c.FwMin);
  for (QWidget *w : {static_cast<QWidget *>(FwMaxSpinEdit), static_cast<QWidget *>(FwMinSpinEdit),
                     static_cast<QWidget *>(FuncWinLevelResetBitBtn)})
    w->setEnabled(c.FuncWinEnabled);
  // The reset button only triggers this action, so the action is switched along with the button.
  FuncWinLevelWidthAction->setEnabled(c.FuncWinEnabled);
  LinkLWCheckBox->setChecked(c.LinkLW);
  LinkZoomCheckBox->setChecked(c.LinkZoom);
  Put(MPRIntplOn, c.MPRIntplOn);
  Put(MPRIntplOff, !c.MPRIntplOn);
  Put(XTransSpinEdit, c.XTrans);
  Put(YTransSpinEdit, c.YTrans);
  Put(ZTransSpinEdit, c.ZTrans);
  Put(XRotSpinEdit, c.XRot);
  Put(YRotSpinEdit, c.YRot);
  Put(ZRotSpinEdit, c.ZRot);
  CoregPanel->setVisible(c.CoregPanelVisible);
  if (CheckCoregBitBtn->text().toStdString() != c.checkCoregCaption)
    CheckCoregBitBtn->setText(QString::fromStdString(c.checkCoregCaption));
  Put(ovlWMaxSpinEdit, c.ovlWMax);
  Put(ovlWMinSpinEdit, c.ovlWMin);
  if (OvlWinMinMaxTrackBar->value() != c.OvlWinPos)
    OvlWinMinMaxTrackBar->setValue(c.OvlWinPos);
  Put(CurrentOvlWinLW, c.CurrentOvlWinLWText);
  Put(PalComboBox, c.PalIndex);
  // An index outside the list is ignored: with 8 strips, -1 and 8 both leave the old picture.
  // fShownColorBar then keeps its value too, and the next Gather puts that valid index back into
  // the controls.
  if (c.ColorBarIndex != fShownColorBar && c.ColorBarIndex >= 0 &&
      c.ColorBarIndex < static_cast<int>(PalImageList.size())) {
    ColorBar->setPixmap(QPixmap::fromImage(PalImageList[static_cast<size_t>(c.ColorBarIndex)]));
    fShownColorBar = c.ColorBarIndex;
  }
  if (OvlOpacityTrackBar->value() != c.OvlOpacityPos)
    OvlOpacityTrackBar->setValue(c.OvlOpacityPos);
  Put(CurrentOvlName, c.CurrentOvlName);
  // Button and action are two ways into one command, so both follow the same flag.
  ToggleOvlBitBtn->setEnabled(c.ToggleOvlEnabled);
  ToggleOverlayAction->setEnabled(c.ToggleOvlEnabled);
  if (ToggleOvlBitBtn->text().toStdString() != c.ToggleOvlCaption)
    ToggleOvlBitBtn->setText(QString::fromStdString(c.ToggleOvlCaption));
  ShowMaskAsVolRendAction->setEnabled(c.ShowMaskAsVolRendEnabled);
  Put(OvlPxCutoffSpinEdit, c.OvlPxCutoff);
  ExcludeAboveCheckBox->setChecked(c.ExcludeAbove);
  ExclNegCheckBox->setChecked(c.ExclNeg);
  Put(OvlPxValEdit, c.OvlPxValText);
}

// "ROI stats", and "Lesion stats" with its histogram chart.
void TMCVolRendFrame::ScatterStats() {
  const MCPanelControls &c = fPanel->controls;
  ScatterRoiPages(c);
  RoiSourceAction->setEnabled(c.RoiSourceEnabled);
  Put(StatsScopeMaskRadioButton, c.StatsScope == 0);
  Put(StatsScopeVOIRadioButton, c.StatsScope == 1);
  Put(StatsScopeAllRadioButton, c.StatsScope == 2);
  ExclZeroValPxCheckBox->setChecked(c.ExclZeroValPx);
  QStringList items;
  for (const std::string &s : c.LesionStatsIPDataItems)
    items << QString::fromStdString(s);
  QStringList shown;
  for (int i = 0; i < LesionStatsIPDataComboBox->count(); ++i)
    shown << LesionStatsIPDataComboBox->itemText(i);
  // The names are compared first because clear throws away the current selection. An unchanged
  // list is left as it is, which keeps the box steady through the frequent passes.
  if (items != shown) {
    LesionStatsIPDataComboBox->clear();
    LesionStatsIPDataComboBox->addItems(items);
  }
  // Has to come after the list is filled, since the index refers to the new items.
  Put(LesionStatsIPDataComboBox, c.LesionStatsIPDataIndex);
  if (fHistoChart->LeftTitle().toStdString() != c.histFrequencyAxisTitle)
    fHistoChart->SetLeftTitle(QString::fromStdString(c.histFrequencyAxisTitle));
  HistPanel->setVisible(c.HistPanelVisible);
  ShowHistBitBtn->setEnabled(c.ShowHistEnabled);
  if (ShowHistBitBtn->text().toStdString() != c.ShowHistCaption)
    ShowHistBitBtn->setText(QString::fromStdString(c.ShowHistCaption));
  // Sets the icon only when the code has changed, and records it so that GatherStats can report
  // it.
  if (c.ShowHistGlyph != fShownHistGlyph) {
    TIconManager::SetGlyph(ShowHistBitBtn, c.ShowHistGlyph == 0 ? 5 : 2);
    fShownHistGlyph = c.ShowHistGlyph;
  }
  Put(DecimalsSpinEdit, c.LesionDecimals);
  // Pairs each result field with its text by address, so no strings are copied. The pointers refer
  // to the controls and serve only this loop.
  const std::pair<QLineEdit *, const std::string *> lesion[] = {{MeanEdit, &c.LesionMeanText},
                                                                {MedianEdit, &c.LesionMedianText},
                                                                {SDEdit, &c.LesionSDText},
                                                                {MaxEdit, &c.LesionMaxText},
                                                                {MinEdit, &c.LesionMinText},
                                                                {SkewnessEdit, &c.LesionSkewnessText},
                                                                {KurtosisEdit, &c.LesionKurtosisText},
                                                                {VoxelCountEdit, &c.LesionVoxelCountText}};
  for (const auto &[edit, text] : lesion)
    Put(edit, *text);
  // The update button forwards to the action, so the two are enabled together.
  // ShowHistogramActionUpdate reads the button's state from here.
  UpdateLesionStatsAction->setEnabled(c.UpdateLesionStatsEnabled);
  UpdateLesionStatsBitBtn->setEnabled(c.UpdateLesionStatsEnabled);
  StatsScopeMaskRadioButton->setEnabled(c.StatsScopeMaskEnabled);
}

// "Dynamic ROI analysis" with its intensity chart.
void TMCVolRendFrame::ScatterCurves() {
  const MCPanelControls &c = fPanel->controls;
  ChartPanel->setVisible(c.ChartPanelVisible);
  ShowRoiIntensityBitBtn->setEnabled(c.ShowRoiIntensityEnabled);
  if (ShowRoiIntensityBitBtn->text().toStdString() != c.ShowRoiIntensityCaption)
    ShowRoiIntensityBitBtn->setText(QString::fromStdString(c.ShowRoiIntensityCaption));
  if (c.ShowRoiIntensityGlyph != fShownGlyph) {
    // Bitmap 0 (icon 5) marks an open chart, bitmap 1 (icon 2) a closed one.
    TIconManager::SetGlyph(ShowRoiIntensityBitBtn, c.ShowRoiIntensityGlyph == 0 ? 5 : 2);
    fShownGlyph = c.ShowRoiIntensityGlyph;
  }
  ShowLesionMaskCurveBitBtn->setEnabled(c.ShowLesionMaskCurveEnabled);
  if (ROIIntensityChart->LeftTitle().toStdString() != c.leftAxisTitle)
    ROIIntensityChart->SetLeftTitle(QString::fromStdString(c.leftAxisTitle));
  Put(baselineMaxEdit, c.baselineMaxText);
  Put(maxTTPEdit, c.maxTTPText);
  Put(LastImgEdit, c.LastImgText);
  Put(MEDispComboBox, c.MEDispIndex);
  MEDispComboBox->setEnabled(c.MEDispEnabled);
  Put(SIConvComboBox, c.SIConvIndex);
  SIConvComboBox->setEnabled(c.SIConvEnabled);
  LinearSIR1ConvCheckBox->setChecked(c.LinearSIR1Conv);
  // The box holds whole numbers, so a fraction is cut off: 1400.7 shows as 1400, and the next
  // Gather reads 1400.
  Put(BaselineT1SpinEdit, static_cast<int>(c.BaselineT1));
  TwinPutSeries(ROIIntensityChart, 0, c.markerSeries);
  TwinPutSeries(ROIIntensityChart, 1, c.roiSeries);
}

// "Perfusion Analysis" and "Image format".
void TMCVolRendFrame::ScatterPerfusion() {
  const MCPanelControls &c = fPanel->controls;
  Put(K12CheckBox, c.K12);
  Put(K21CheckBox, c.K21);
  Put(VpCheckBox, c.Vp);
  Put(VeCheckBox, c.Ve);
  Put(BFCheckBox, c.BF);
  Put(WashInCheckBox, c.WashIn);
  Put(WashOutCheckBox, c.WashOut);
  Put(ModelSelectionCheckBox, c.ModelSelection);
  Put(R2PeakCheckBox, c.R2Peak);
  Put(R2AUCCheckBox, c.R2AUC);
  Put(R2BFCheckBox, c.R2BF);
  RemoveOutlCheckBox->setChecked(c.RemoveOutl);
  SpatSmoothCheckBox->setChecked(c.SpatSmooth);
  ExcludeLatePeaksCheckBox->setChecked(c.ExcludeLatePeaks);
  // The range goes first because a slider clamps its value to the current limits. If the maximum
  // is 100 and the panel asks for position 150 of 200, setting the position first would stop it at
  // 100.
  if (SetNoiseLevelTrackBar->maximum() != c.NoiseLevelMax)
    SetNoiseLevelTrackBar->setRange(0, c.NoiseLevelMax);
  if (SetNoiseLevelTrackBar->value() != c.NoiseLevelPos)
    SetNoiseLevelTrackBar->setValue(c.NoiseLevelPos);
  if (NoiseLevelLabel->text().toStdString() != c.NoiseLevelText)
    NoiseLevelLabel->setText(QString::fromStdString(c.NoiseLevelText));
  ShowNoiseLevelCheckBox->setEnabled(c.ShowNoiseLevelEnabled);
  ShowNoiseLevelCheckBox->setChecked(c.ShowNoiseLevel);
  Put(KinModelComboBox, c.KinModelIndex);
  PixelWiseDelayCheckBox->setChecked(c.PixelWiseDelay);
  // Each scope and AIF choice carries its own mark and enabled state. Marks move by switching the
  // new button on, so the order of these calls does not matter as long as one of each set is on.
  Put(PopAIFRadioButton, c.PopAIF);
  Put(UserDefAIFRadioButton, c.UserDefAIF);
  Put(MaskScopeRadioButton, c.MaskScope);
  Put(VoiScopeRadioButton, c.VoiScope);
  Put(WholeImageScopeRadioButton, c.WholeImageScope);
  ProcessAction->setEnabled(c.ProcessEnabled);
  ProcessBitBtn->setEnabled(c.ProcessEnabled);
  Put(TEcountSpinEdit, c.TEcount);
  Put(TESortComboBox, c.TESortIndex);
  Put(TempResLMDExtSpinEdit, c.TempRes);
  Put(FlipSpinEdit, c.Flip);
  Put(TRSpinEdit, c.TR);
  Put(TDSpinEdit, c.TD);
  UseDcmParCheckBox->setChecked(c.UseDcmPar);
}

// Turns a handler of the panel into a slot. The slot takes no arguments, so Qt drops what the
// signal carries, such as the new value of a spin box, and the handler finds it in the controls
// instead. The domain is tested when the signal arrives, not when it is connected, which is why
// Connect can run in the constructor long before any binding.
std::function<void()> TMCVolRendFrame::On(void (MCVolRendPanel::*handler)()) {
  // Until the panel is bound to a domain its handlers have nothing to work on.
  return [this, handler] {
    if (fPanel->fMCDomain)
      Run([this, handler] { (fPanel.get()->*handler)(); });
  };
}

// Meant to run once per frame; a second call would attach each handler again and run it twice per
// click.
void TMCVolRendFrame::Connect() {
  connect(SeqParUpdateBitBtn, &QPushButton::clicked, this, On(&MCVolRendPanel::SeqParUpdateBitBtnClick));
  connect(EdiTEBitBtn, &QPushButton::clicked, this, On(&MCVolRendPanel::EdiTEBitBtnClick));
  connect(EditDynScanTimes, &QPushButton::clicked, this, On(&MCVolRendPanel::EditDynScanTimesClick));
  connect(UseDcmParCheckBox, &QCheckBox::clicked, this, On(&MCVolRendPanel::UseDcmParCheckBoxClick));
  connect(SetAsAIFBitBtn, &QPushButton::clicked, this, On(&MCVolRendPanel::SetAsAIFBitBtnClick));
  // Only the user's choices run these; entries set from code do not.
  connect(TESortComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::TESortComboBoxChange));
  connect(MEDispComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::MEDispComboBoxChange));
  // Shares the handler of MEDispComboBox, so that handler cannot tell from the call which of the
  // two boxes was changed.
  connect(MarkedImageAsComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::MEDispComboBoxChange));
  connect(SIConvComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::SIConvComboBoxChange));
  connect(KinModelComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::KinModelComboBoxChange));
  connect(ProcessAction, &QAction::triggered, this, On(&MCVolRendPanel::ProcessBitBtnClick));
  // The button triggers the action and has no handler of its own. Connecting it to the handler as
  // well would start the processing twice for one click.
  connect(ProcessBitBtn, &QPushButton::clicked, ProcessAction, &QAction::trigger);
  ConnectDisplay();
  // The lesion page is wired by shared code that knows neither On nor the panel's domain, so it is
  // given two makers of slots: one for plain handlers, one for handlers that take a flag. The
  // second repeats the domain test, because On accepts only handlers without arguments.
  ConnectLesionPage<MCVolRendPanel>(
      this, [this](void (MCVolRendPanel::*handler)()) { return On(handler); },
      [this](void (MCVolRendPanel::*handler)(bool)) {
        return [this, handler](bool end) {
          if (fPanel->fMCDomain)
            Run([this, handler, end] { (fPanel.get()->*handler)(end); });
        };
      });
  ConnectStats();
  ConnectCharts();
}

// "Display options", "Overlay", "ROI stats" and the scopes.
void TMCVolRendFrame::ConnectDisplay() {
  connect(CheckCoregBitBtn, &QPushButton::clicked, this, On(&MCVolRendPanel::CheckCoregBitBtnClick));
  connect(CoregResetBitBtn, &QPushButton::clicked, this, On(&MCVolRendPanel::CoregResetBitBtnClick));
  // The six shift and rotation edits share one handler, which reads all of them from the controls.
  for (QDoubleSpinBox *e :
       {XTransSpinEdit, YTransSpinEdit, ZTransSpinEdit, XRotSpinEdit, YRotSpinEdit, ZRotSpinEdit})
    connect(e, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            On(&MCVolRendPanel::XTransSpinEditChange));
  const std::pair<QSpinBox *, void (MCVolRendPanel::*)()> windows[] = {
      {MPRwMaxSpinEdit, &MCVolRendPanel::MPRwMaxSpinEditChange},
      {MPRwMinSpinEdit, &MCVolRendPanel::MPRwMinSpinEditChange},
      {FwMaxSpinEdit, &MCVolRendPanel::FwMaxSpinEditChange},
      {FwMinSpinEdit, &MCVolRendPanel::FwMinSpinEditChange}};
  // valueChanged also fires when Scatter sets a box, unlike the clicked and activated signals used
  // for buttons and lists. These edits therefore depend on fWriting being up during Scatter.
  for (const auto &[edit, handler] : windows)
    connect(edit, QOverload<int>::of(&QSpinBox::valueChanged), this, On(handler));
  const std::pair<QAbstractButton *, void (MCVolRendPanel::*)()> clicks[] = {
      {MPRWinLevelResetBitBtn, &MCVolRendPanel::MPRWinLevelResetBitBtnClick},
      {LinkLWCheckBox, &MCVolRendPanel::LinkLWCheckBoxClick},
      {LinkZoomCheckBox, &MCVolRendPanel::LinkZoomCheckBoxClick},
      {MPRIntplOn, &MCVolRendPanel::MPRIntplOnClick},
      {MPRIntplOff, &MCVolRendPanel::MPRIntplOffClick},
      {VolRendButton, &MCVolRendPanel::VolRendButtonClick},
      {OvlWinLevelResetBitBtn, &MCVolRendPanel::OvlWinLevelResetBitBtnClick},
      {UpdatePxScaleBitBtn, &MCVolRendPanel::UpdatePxScaleBitBtnClick},
      {AutoDecCheckBox, &MCVolRendPanel::AutoDecCheckBoxClick},
      {RoiSourceImUdlRadioButton, &MCVolRendPanel::RoiSourceImUdlRadioButtonClick},
      {ROiExcludeZerovalsCheckBox, &MCVolRendPanel::ROiExcludeZerovalsCheckBoxClick},
      {VoiScopeRadioButton, &MCVolRendPanel::VoiScopeRadioButtonClick},
      {MaskScopeRadioButton, &MCVolRendPanel::MaskScopeRadioButtonClick},
      {WholeImageScopeRadioButton, &MCVolRendPanel::WholeImageScopeRadioButtonClick},
      {StatsScopeMaskRadioButton, &MCVolRendPanel::StatsScopeMaskRadioButtonClick},
      {StatsScopeVOIRadioButton, &MCVolRendPanel::StatsScopeVOIRadioButtonClick},
      {StatsScopeAllRadioButton, &MCVolRendPanel::StatsScopeAllRadioButtonClick},
      {ShowNoiseLevelCheckBox, &MCVolRendPanel::ShowNoiseLevelCheckBoxClick},
      {CopyRoiStatsButton, &MCVolRendPanel::CopyRoiStatsButtonClick}};
  for (const auto &[button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, On(handler));
  connect(FuncWinLevelWidthAction, &QAction::triggered, this,
          On(&MCVolRendPanel::FuncWinLevelWidthActionExecute));
  connect(FuncWinLevelResetBitBtn, &QPushButton::clicked, FuncWinLevelWidthAction, &QAction::trigger);
  connect(ToggleOverlayAction, &QAction::triggered, this, On(&MCVolRendPanel::ToggleOverlayActionExecute));
  connect(ToggleOvlBitBtn, &QPushButton::clicked, ToggleOverlayAction, &QAction::trigger);
  connect(RoiSourceAction, &QAction::triggered, this, On(&MCVolRendPanel::RoiSourceActionExecute));
  // This choice goes through an action, which can be disabled through RoiSourceEnabled, while its
  // counterpart RoiSourceImUdlRadioButton calls its handler directly.
  connect(RoiSourceImOvlRadioButton, &QRadioButton::clicked, RoiSourceAction, &QAction::trigger);
  // A slider reports each step while it is dragged, as tracking is on by default, so these three
  // handlers run many times in one drag and should stay quick.
  for (QSlider *t : {OvlOpacityTrackBar, OvlWinMinMaxTrackBar, SetNoiseLevelTrackBar})
    connect(t, &QSlider::valueChanged, this,
            On(t == OvlOpacityTrackBar     ? &MCVolRendPanel::OvlOpacityTrackBarChange
               : t == OvlWinMinMaxTrackBar ? &MCVolRendPanel::OvlWinMinMaxTrackBarChange
                                           : &MCVolRendPanel::SetNoiseLevelTrackBarChange));
  connect(DecimalsSpinEdit1, QOverload<int>::of(&QSpinBox::valueChanged), this,
          On(&MCVolRendPanel::DecimalsSpinEdit1Change));
  // The overlay window edits act when they lose the focus.
  connect(ovlWMaxSpinEdit, &QDoubleSpinBox::editingFinished, this, On(&MCVolRendPanel::ovlWMaxSpinEditExit));
  // editingFinished also comes with the Return key. Digits typed on the way to a number do not
  // reach the handler, so a half-entered limit is not applied to the overlay.
  connect(ovlWMinSpinEdit, &QDoubleSpinBox::editingFinished, this, On(&MCVolRendPanel::ovlWMinSpinEditExit));
  connect(PalComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::PalComboBoxChange));
}

// "Lesion stats" and its histogram.
void TMCVolRendFrame::ConnectStats() {
  const std::pair<QAbstractButton *, void (MCVolRendPanel::*)()> clicks[] = {
      {ExclZeroValPxCheckBox, &MCVolRendPanel::ExclZeroValPxCheckBoxClick},
      {ShowHistBitBtn, &MCVolRendPanel::ShowHistBitBtnClick},
      {CopyLesionStatsButton, &MCVolRendPanel::CopyLesionStatsButtonClick},
      {CopyHistDataBitBtn, &MCVolRendPanel::CopyHistDataBitBtnClick},
      {SavePxlBitBtn, &MCVolRendPanel::SavePxlBitBtnClick},
      {HistOptionsBitBtn, &MCVolRendPanel::HistOptionsBitBtnClick}};
  for (const auto &[button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, On(handler));
  connect(DecimalsSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          On(&MCVolRendPanel::DecimalsSpinEditChange));
  connect(UpdateLesionStatsAction, &QAction::triggered, this,
          On(&MCVolRendPanel::UpdateLesionStatsBitBtnClick));
  // Routed through the action, so the button and any other user of the action run the handler once
  // each.
  connect(UpdateLesionStatsBitBtn, &QPushButton::clicked, UpdateLesionStatsAction, &QAction::trigger);
  // Goes straight to the chart, without the panel, and so works before a domain is bound.
  connect(CopyHistBtn, &QPushButton::clicked, fHistoChart, &RoiChart::CopyAsImage);
}

// "Dynamic ROI analysis": the curve's buttons and the marker line.
void TMCVolRendFrame::ConnectCharts() {
  const std::pair<QAbstractButton *, void (MCVolRendPanel::*)()> clicks[] = {
      {ShowRoiIntensityBitBtn, &MCVolRendPanel::ShowRoiIntensityBitBtnClick},
      {FixYaxisCheckBox, &MCVolRendPanel::FixYaxisCheckBoxClick},
      {ShowLesionMaskCurveBitBtn, &MCVolRendPanel::ShowLesionMaskCurveBitBtnClick},
      {CopyDataBitBtn, &MCVolRendPanel::CopyDataBitBtnClick}};
  for (const auto &[button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, On(handler));
  connect(ROISizeComboBox, QOverload<int>::of(&QComboBox::activated), this,
          On(&MCVolRendPanel::ROISizeComboBoxChange));
  // The chart goes to the clipboard as a picture.
  connect(CopyCurvesBitBtn, &QPushButton::clicked, ROIIntensityChart, &RoiChart::CopyAsImage);
  // Does the same as CopyCurvesBitBtn, and needs no domain either.
  connect(CopyFigureBitBtn, &QPushButton::clicked, ROIIntensityChart, &RoiChart::CopyAsImage);
  // A press on a point counts as a press on the chart.
  auto down = [this](Qt::MouseButton button, QPoint pos) {
    // Passes on whether the left button was pressed and the horizontal position alone; the height
    // of the press is dropped.
    if (fPanel->fMCDomain)
      Run([this, button, pos] { fPanel->ROIIntensityChartMouseDown(button == Qt::LeftButton, pos.x()); });
  };
  connect(ROIIntensityChart, &RoiChart::mouseDown, this, down);
  // The series and point numbers and the keyboard modifiers are left out, so the handler sees the
  // same two facts as for a press on empty chart space.
  connect(ROIIntensityChart, &RoiChart::seriesClicked, this,
          [down](int, int, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) { down(button, pos); });
  connect(ROIIntensityChart, &RoiChart::mouseMoved, this, [this](QPoint pos) {
    // Mouse moves arrive in great numbers, so they go no further than this test unless the marker
    // is being dragged.
    if (fPanel->fMCDomain && fPanel->fMarkerDragging)
      Run([this, pos] { fPanel->ROIIntensityChartMouseMove(pos.x()); });
  });
  // Comes for any release on the chart, with no test of fMarkerDragging, so the handler has to
  // accept a release that ends no drag.
  connect(ROIIntensityChart, &RoiChart::mouseUp, this, On(&MCVolRendPanel::ROIIntensityChartMouseUp));
}
