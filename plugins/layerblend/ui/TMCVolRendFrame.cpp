#include "plugins/layerblend/ui/TMCVolRendFrame.h"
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
#include <QColorDialog>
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

void Put(QCheckBox *b, const PanelCheck &c) {
  if (b->isChecked() != c.on)
    b->setChecked(c.on);
  b->setEnabled(c.enabled);
}
void Put(QRadioButton *b, const PanelCheck &c) {
  if (c.on && !b->isChecked())
    b->setChecked(true);
  b->setEnabled(c.enabled);
}
void Put(QLineEdit *e, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (e->text() != t)
    e->setText(t);
}
void Put(QLabel *l, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (l->text() != t)
    l->setText(t);
}
void Put(QSpinBox *s, int v) {
  if (s->value() != v)
    s->setValue(v);
}
void Put(QSlider *s, int v) {
  if (s->value() != v)
    s->setValue(v);
}
void Put(QDoubleSpinBox *s, double v) {
  if (s->value() != v)
    s->setValue(v);
}
void Put(QComboBox *c, int index) {
  if (c->currentIndex() != index)
    c->setCurrentIndex(index);
}
void Put(QRadioButton *b, bool on) {
  if (on && !b->isChecked())
    b->setChecked(true);
}
PanelCheck Get(const QAbstractButton *b) { return {b->isChecked(), b->isEnabled()}; }

// Redraws a chart series when its points changed.
void Put(RoiChart *chart, int index, const std::vector<std::pair<double, double>> &points) {
  RoiChartSeries *s = chart->Series(index);
  if (!s)
    return;
  std::vector<QPointF> p;
  p.reserve(points.size());
  for (const auto &[x, y] : points)
    p.emplace_back(x, y);
  if (p == s->points)
    return;
  s->points = std::move(p);
  chart->Refresh(s);
}

// The intensity chart of the panel for its curve handlers.
class FrameCurveChart : public MCCurveChart {
public:
  FrameCurveChart(RoiChart *chart, const MCPanelControls &controls) : chart(chart), c(controls) {}
  void Redraw() override {
    Put(chart, 0, c.markerSeries);
    Put(chart, 1, c.roiSeries);
  }
  double LeftMin() const override { return chart->LeftMin(); }
  double LeftMax() const override { return chart->LeftMax(); }
  double BottomMax() const override { return chart->BottomMax(); }
  void SetLeftAutomatic(bool on) override {
    // A fixed axis keeps the range it shows.
    if (!on)
      chart->SetLeftRange(chart->LeftMin(), chart->LeftMax());
    chart->SetLeftAutomatic(on);
  }
  void SetLeftRange(double min, double max) override { chart->SetLeftRange(min, max); }
  double BottomValueAt(int x) const override { return chart->ValueAt(QPoint(x, 0)).x(); }
  int PositionOfBottom(double value) const override {
    return chart->PositionOf(QPointF(value, chart->LeftMin())).x();
  }
  bool MarkerActive() const override {
    const RoiChartSeries *s = chart->Series(0);
    return s && s->visible;
  }

private:
  RoiChart *chart;
  const MCPanelControls &c;
};

using FrameHistChart = TwinFrameHistChart<MCPanelControls>;

} // namespace

TMCVolRendFrame *TMCVolRendFrame::sInstance = nullptr;

TMCVolRendFrame *TMCVolRendFrame::getInstance() {
  if (!sInstance)
    sInstance = new TMCVolRendFrame(nullptr);
  return sInstance;
}

void TMCVolRendFrame::deleteInstance() {
  delete sInstance;
  sInstance = nullptr;
}

TMCVolRendFrame::TMCVolRendFrame(QWidget *owner)
    : QWidget(owner), fPanel(std::make_unique<MCVolRendPanel>()) {
  setObjectName("MCVolRendFrame");
  BuildForm();
  CreateBitmaps();
  ChartPanel->hide();
  HistPanel->hide();
  MCVolRendPanel &p = *fPanel;
  p.decimalPoint = QLocale().decimalPoint().toLatin1();
  p.valuesDialog = [this](std::vector<float> &values, const std::string &caption, const std::string &prompt,
                          bool first, bool second) {
    TValuesListForm form(this, &values, QString::fromStdString(caption), QString::fromStdString(prompt),
                         first, second);
    return form.exec() == QDialog::Accepted;
  };
  fCurveChart = std::make_unique<FrameCurveChart>(ROIIntensityChart, p.controls);
  p.chart = fCurveChart.get();
  fHistChart = std::make_unique<FrameHistChart>(fHistoChart, p.controls);
  p.histOptionsDialog = [this] { TwinHistOptionsDialog(this, fHistoChart, *MCAttrib::GetInstance()); };
  p.histChart = fHistChart.get();
  p.fileDialog = [this](const PanelFileDialog &request, std::string &path) {
    return TwinFileDialog(this, request, path);
  };
  p.beforeNotification = [this] { Gather(); };
  p.afterNotification = [this] { Scatter(); };
  Scatter();
  Connect();
  // The action list's idle update.
  fIdle = new QTimer(this);
  fIdle->setInterval(200);
  connect(fIdle, &QTimer::timeout, this, &TMCVolRendFrame::IdleUpdate);
  fIdle->start();
}

void TMCVolRendFrame::IdleUpdate() {
  Run([this] { fPanel->ActionsUpdate(); });
}

void TMCVolRendFrame::ShowHistogramActionUpdate(QAction *sender) {
  if (sender)
    sender->setEnabled(UpdateLesionStatsBitBtn->isEnabled());
}

void TMCVolRendFrame::PickMaskColour(const QColor &colour) {
  if (!colour.isValid() || !fPanel->fMCDomain)
    return;
  const int bgr = BgrFromColour(colour);
  Run([this, bgr] {
    fPanel->controls.MaskColour = bgr;
    fPanel->LMDColorEditChange();
  });
}

TMCVolRendFrame::~TMCVolRendFrame() {
  fPanel->chart = nullptr;
  fPanel->histChart = nullptr;
  QWidget::setParent(nullptr);
  if (sInstance == this)
    sInstance = nullptr;
  fBitmaps.clear();
}

void TMCVolRendFrame::setParent(QObject *parent) {
  auto *w = qobject_cast<QWidget *>(parent);
  if (!w)
    throw plat::Exception("TMCVolRendFrame::setParent():\tImproper parent.");
  QWidget::setParent(w);
}

void TMCVolRendFrame::SetWinDomain(WinDomainInterface *domain) { fPanel->SetWinDomain(domain); }

void TMCVolRendFrame::Show() {
  Gather();
  fPanel->Show(parentWidget() != nullptr, width());
  setVisible(true);
  Scatter();
}

void TMCVolRendFrame::Run(const std::function<void()> &handler) {
  if (fWriting)
    return;
  Gather();
  try {
    handler();
  } catch (const plat::EAbort &) {
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
  Scatter();
}

void TMCVolRendFrame::CreateBitmaps() {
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
    try {
      const PaletteEntries entries = TPaletteManager::GetInstance()->GetPaletteEntries(type);
      if (!entries.empty()) {
        QPainter painter(&strip);
        for (int x = 0; x < strip.width(); ++x) {
          const PaletteEntry &e = entries[static_cast<size_t>(x) * entries.size() / strip.width()];
          painter.setPen(QColor(e.red, e.green, e.blue));
          painter.drawLine(x, 0, x, strip.height() - 1);
        }
      }
    } catch (const std::exception &) {
      // No palette files: the strip stays black.
    }
    PalImageList.push_back(strip);
  }
  ColorBar->setStyleSheet("background-color: black;");
  // The lesion mask starts red.
  LMDColorEdit->setStyleSheet(QString("background-color: %1;").arg(ColourFromBgr(fMaskColour).name()));
  ColorBar->setPixmap(QPixmap::fromImage(PalImageList[1]));
}

void TMCVolRendFrame::Gather() {
  MCPanelControls &c = fPanel->controls;
  c.page = TabControl->currentIndex();
  c.lesionSegmSheetEnabled = LesionSegmSheet->isEnabled();
  c.MPRwMax = MPRwMaxSpinEdit->value();
  c.MPRwMin = MPRwMinSpinEdit->value();
  c.FwMax = FwMaxSpinEdit->value();
  c.FwMin = FwMinSpinEdit->value();
  c.FuncWinEnabled = FuncWinLevelResetBitBtn->isEnabled();
  c.LinkLW = LinkLWCheckBox->isChecked();
  c.LinkZoom = LinkZoomCheckBox->isChecked();
  c.MPRIntplOn = MPRIntplOn->isChecked();
  c.XTrans = XTransSpinEdit->value();
  c.YTrans = YTransSpinEdit->value();
  c.ZTrans = ZTransSpinEdit->value();
  c.XRot = XRotSpinEdit->value();
  c.YRot = YRotSpinEdit->value();
  c.ZRot = ZRotSpinEdit->value();
  c.CoregPanelVisible = !CoregPanel->isHidden();
  c.checkCoregCaption = CheckCoregBitBtn->text().toStdString();
  c.ovlWMax = ovlWMaxSpinEdit->value();
  c.ovlWMin = ovlWMinSpinEdit->value();
  c.OvlWinPos = OvlWinMinMaxTrackBar->value();
  c.OvlWinLow = OvlWinMinMaxTrackBar->minimum();
  c.OvlWinHigh = OvlWinMinMaxTrackBar->maximum();
  c.CurrentOvlWinLWText = CurrentOvlWinLW->text().toStdString();
  c.PalIndex = PalComboBox->currentIndex();
  c.ColorBarIndex = fShownColorBar;
  c.OvlOpacityPos = OvlOpacityTrackBar->value();
  c.MaskColour = fMaskColour;
  c.CurrentOvlName = CurrentOvlName->text().toStdString();
  c.ToggleOvlEnabled = ToggleOvlBitBtn->isEnabled();
  c.ToggleOvlCaption = ToggleOvlBitBtn->text().toStdString();
  c.ShowMaskAsVolRendEnabled = ShowMaskAsVolRendAction->isEnabled();
  c.StatsCaption = StatsGroupBox->title().toStdString();
  c.MeanText = MeanEdit1->text().toStdString();
  c.MedianText = MedianEdit1->text().toStdString();
  c.SDText = SDEdit1->text().toStdString();
  c.MaxText = MaxEdit1->text().toStdString();
  c.MinText = MinEdit1->text().toStdString();
  c.AreaText = RoiAreaEdit1->text().toStdString();
  c.VolumeText = RoiVolEdit1->text().toStdString();
  c.VoxCountText = VoxCountEdit1->text().toStdString();
  c.Decimals = DecimalsSpinEdit1->value();
  c.AutoDec = AutoDecCheckBox->isChecked();
  c.RoiSourceOverlay = RoiSourceImOvlRadioButton->isChecked();
  c.RoiSourceEnabled = RoiSourceAction->isEnabled();
  c.StatsScope = StatsScopeMaskRadioButton->isChecked() ? 0 : StatsScopeVOIRadioButton->isChecked() ? 1 : 2;
  c.OvlPxCutoff = OvlPxCutoffSpinEdit->value();
  c.ExcludeAbove = ExcludeAboveCheckBox->isChecked();
  c.ExclNeg = ExclNegCheckBox->isChecked();
  c.OvlPxValText = OvlPxValEdit->text().toStdString();
  c.segMode = SeedGrowingRadioButton->isChecked() ? 2 : EraseRadioButton->isChecked() ? 1 : 0;
  c.sgMode = SGReplaceRadioButton->isChecked() ? 2 : RemoveRadioButton->isChecked() ? 1 : 0;
  c.SG3D = SG3DRadioButton->isChecked();
  c.BrushSize = BrushSizeSpinEdit->value();
  c.SISens = SISensSpinEdit->value();
  c.ExclZeroValPx = ExclZeroValPxCheckBox->isChecked();
  c.ROiExcludeZerovals = ROiExcludeZerovalsCheckBox->isChecked();
  c.UseRoundCurs = UseRoundCursCheckBox->isChecked();
  c.LesionStatsIPDataItems.clear();
  for (int i = 0; i < LesionStatsIPDataComboBox->count(); ++i)
    c.LesionStatsIPDataItems.push_back(LesionStatsIPDataComboBox->itemText(i).toStdString());
  c.LesionStatsIPDataIndex = LesionStatsIPDataComboBox->currentIndex();
  c.histFrequencyAxisTitle = fHistoChart->LeftTitle().toStdString();
  c.SGThrsPos = SGThrsTrackBar->value();
  c.SGRngPos = SGRngTrackBar->value();
  c.MorphEffectSizePos = MorphEffectSizeLMDTrackBar->value();
  c.MorphEffectSizeMax = MorphEffectSizeLMDTrackBar->maximum();
  c.MaskOpacityPos = MaskOpacityTrackBar->value();
  c.LesionDecimals = DecimalsSpinEdit->value();
  c.LesionVolText = VolEdit->text().toStdString();
  c.LesionVoxCountText = VoxCountEdit->text().toStdString();
  c.LesionMeanText = MeanEdit->text().toStdString();
  c.LesionMedianText = MedianEdit->text().toStdString();
  c.LesionSDText = SDEdit->text().toStdString();
  c.LesionMaxText = MaxEdit->text().toStdString();
  c.LesionMinText = MinEdit->text().toStdString();
  c.LesionSkewnessText = SkewnessEdit->text().toStdString();
  c.LesionKurtosisText = KurtosisEdit->text().toStdString();
  c.LesionVoxelCountText = VoxelCountEdit->text().toStdString();
  c.ShowHistCaption = ShowHistBitBtn->text().toStdString();
  c.ShowHistGlyph = fShownHistGlyph;
  c.ChartPanelVisible = !ChartPanel->isHidden();
  c.HistPanelVisible = !HistPanel->isHidden();
  c.ShowRoiIntensityEnabled = ShowRoiIntensityBitBtn->isEnabled();
  c.ShowHistEnabled = ShowHistBitBtn->isEnabled();
  c.ShowRoiIntensityCaption = ShowRoiIntensityBitBtn->text().toStdString();
  c.ShowRoiIntensityGlyph = fShownGlyph;
  c.ShowLesionMaskCurveEnabled = ShowLesionMaskCurveBitBtn->isEnabled();
  c.FixYaxis = FixYaxisCheckBox->isChecked();
  c.MinY = MinYEdit->value();
  c.MaxY = MaxYEdit->value();
  c.leftAxisTitle = ROIIntensityChart->LeftTitle().toStdString();
  c.ROISizeText = ROISizeComboBox->currentText().toStdString();
  c.baselineMaxText = baselineMaxEdit->text().toStdString();
  c.maxTTPText = maxTTPEdit->text().toStdString();
  c.LastImgText = LastImgEdit->text().toStdString();
  c.MarkedImageAsIndex = MarkedImageAsComboBox->currentIndex();
  c.MEDispIndex = MEDispComboBox->currentIndex();
  c.MEDispEnabled = MEDispComboBox->isEnabled();
  c.SIConvIndex = SIConvComboBox->currentIndex();
  c.SIConvEnabled = SIConvComboBox->isEnabled();
  c.LinearSIR1Conv = LinearSIR1ConvCheckBox->isChecked();
  c.BaselineT1 = BaselineT1SpinEdit->value();
  auto points = [](const RoiChartSeries *s) {
    std::vector<std::pair<double, double>> out;
    if (s)
      for (const QPointF &p : s->points)
        out.emplace_back(p.x(), p.y());
    return out;
  };
  c.markerSeries = points(ROIIntensityChart->Series(0));
  c.roiSeries = points(ROIIntensityChart->Series(1));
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
  const MCPanelControls &c = fPanel->controls;
  fWriting = true;
  if (TabControl->currentIndex() != c.page)
    TabControl->setCurrentIndex(c.page);
  LesionSegmSheet->setEnabled(c.lesionSegmSheetEnabled);
  if (QAbstractButton *b = fTabButtons->button(MCPanelControls::pgLesionSegmentation))
    b->setEnabled(c.lesionSegmSheetEnabled);
  Put(MPRwMaxSpinEdit, c.MPRwMax);
  Put(MPRwMinSpinEdit, c.MPRwMin);
  Put(FwMaxSpinEdit, c.FwMax);
  Put(FwMinSpinEdit, c.FwMin);
  for (QWidget *w : {static_cast<QWidget *>(FwMaxSpinEdit), static_cast<QWidget *>(FwMinSpinEdit),
                     static_cast<QWidget *>(FuncWinLevelResetBitBtn)})
    w->setEnabled(c.FuncWinEnabled);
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
  if (c.ColorBarIndex != fShownColorBar && c.ColorBarIndex >= 0 &&
      c.ColorBarIndex < static_cast<int>(PalImageList.size())) {
    ColorBar->setPixmap(QPixmap::fromImage(PalImageList[static_cast<size_t>(c.ColorBarIndex)]));
    fShownColorBar = c.ColorBarIndex;
  }
  if (OvlOpacityTrackBar->value() != c.OvlOpacityPos)
    OvlOpacityTrackBar->setValue(c.OvlOpacityPos);
  if (c.MaskColour != fMaskColour) {
    fMaskColour = c.MaskColour;
    LMDColorEdit->setStyleSheet(QString("background-color: %1;").arg(ColourFromBgr(fMaskColour).name()));
  }
  Put(CurrentOvlName, c.CurrentOvlName);
  ToggleOvlBitBtn->setEnabled(c.ToggleOvlEnabled);
  ToggleOverlayAction->setEnabled(c.ToggleOvlEnabled);
  if (ToggleOvlBitBtn->text().toStdString() != c.ToggleOvlCaption)
    ToggleOvlBitBtn->setText(QString::fromStdString(c.ToggleOvlCaption));
  ShowMaskAsVolRendAction->setEnabled(c.ShowMaskAsVolRendEnabled);
  if (StatsGroupBox->title().toStdString() != c.StatsCaption)
    StatsGroupBox->setTitle(QString::fromStdString(c.StatsCaption));
  Put(MeanEdit1, c.MeanText);
  Put(MedianEdit1, c.MedianText);
  Put(SDEdit1, c.SDText);
  Put(MaxEdit1, c.MaxText);
  Put(MinEdit1, c.MinText);
  Put(RoiAreaEdit1, c.AreaText);
  Put(RoiVolEdit1, c.VolumeText);
  Put(VoxCountEdit1, c.VoxCountText);
  Put(DecimalsSpinEdit1, c.Decimals);
  AutoDecCheckBox->setChecked(c.AutoDec);
  Put(RoiSourceImOvlRadioButton, c.RoiSourceOverlay);
  Put(RoiSourceImUdlRadioButton, !c.RoiSourceOverlay);
  RoiSourceAction->setEnabled(c.RoiSourceEnabled);
  RoiSourceImOvlRadioButton->setEnabled(c.RoiSourceEnabled);
  Put(StatsScopeMaskRadioButton, c.StatsScope == 0);
  Put(StatsScopeVOIRadioButton, c.StatsScope == 1);
  Put(StatsScopeAllRadioButton, c.StatsScope == 2);
  Put(OvlPxCutoffSpinEdit, c.OvlPxCutoff);
  ExcludeAboveCheckBox->setChecked(c.ExcludeAbove);
  ExclNegCheckBox->setChecked(c.ExclNeg);
  Put(OvlPxValEdit, c.OvlPxValText);
  Put(SeedGrowingRadioButton, c.segMode == 2);
  Put(EraseRadioButton, c.segMode == 1);
  Put(AddRadioButton, c.segMode == 0);
  Put(SGReplaceRadioButton, c.sgMode == 2);
  Put(RemoveRadioButton, c.sgMode == 1);
  Put(SGAddRadioButton, c.sgMode == 0);
  Put(SG3DRadioButton, c.SG3D);
  Put(SG2DRadioButton, !c.SG3D);
  Put(BrushSizeSpinEdit, c.BrushSize);
  Put(SISensSpinEdit, c.SISens);
  ExclZeroValPxCheckBox->setChecked(c.ExclZeroValPx);
  ROiExcludeZerovalsCheckBox->setChecked(c.ROiExcludeZerovals);
  UseRoundCursCheckBox->setChecked(c.UseRoundCurs);
  QStringList items;
  for (const std::string &s : c.LesionStatsIPDataItems)
    items << QString::fromStdString(s);
  QStringList shown;
  for (int i = 0; i < LesionStatsIPDataComboBox->count(); ++i)
    shown << LesionStatsIPDataComboBox->itemText(i);
  if (items != shown) {
    LesionStatsIPDataComboBox->clear();
    LesionStatsIPDataComboBox->addItems(items);
  }
  Put(LesionStatsIPDataComboBox, c.LesionStatsIPDataIndex);
  if (fHistoChart->LeftTitle().toStdString() != c.histFrequencyAxisTitle)
    fHistoChart->SetLeftTitle(QString::fromStdString(c.histFrequencyAxisTitle));
  ChartPanel->setVisible(c.ChartPanelVisible);
  HistPanel->setVisible(c.HistPanelVisible);
  ShowRoiIntensityBitBtn->setEnabled(c.ShowRoiIntensityEnabled);
  ShowHistBitBtn->setEnabled(c.ShowHistEnabled);
  if (ShowHistBitBtn->text().toStdString() != c.ShowHistCaption)
    ShowHistBitBtn->setText(QString::fromStdString(c.ShowHistCaption));
  if (c.ShowHistGlyph != fShownHistGlyph) {
    TIconManager::SetGlyph(ShowHistBitBtn, c.ShowHistGlyph == 0 ? 5 : 2);
    fShownHistGlyph = c.ShowHistGlyph;
  }
  Put(SGThrsTrackBar, c.SGThrsPos);
  Put(SGRngTrackBar, c.SGRngPos);
  Put(MorphEffectSizeLMDTrackBar, c.MorphEffectSizePos);
  Put(MaskOpacityTrackBar, c.MaskOpacityPos);
  Put(DecimalsSpinEdit, c.LesionDecimals);
  Put(VolEdit, c.LesionVolText);
  Put(VoxCountEdit, c.LesionVoxCountText);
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
  RegisterLesionMaskAction->setEnabled(c.RegisterLesionMaskEnabled);
  RegLesionMask->setEnabled(c.RegisterLesionMaskEnabled);
  SaveButton->setEnabled(c.SaveMaskEnabled);
  MorphOpGroupBox->setEnabled(c.MorphOpEnabled);
  ClearOvlButton->setEnabled(c.ClearOvlEnabled);
  UndoButton->setEnabled(c.UndoMaskEnabled);
  ExitSegmBitBtn->setEnabled(c.ExitSegmEnabled);
  SetOvlAsMaskAction->setEnabled(c.SetOvlAsMaskEnabled);
  SetOvlAsMaskBitBtn->setEnabled(c.SetOvlAsMaskEnabled);
  ToggleLesionMaskAction->setEnabled(c.ToggleLesionMaskEnabled);
  ToggleMaskBtn->setEnabled(c.ToggleLesionMaskEnabled);
  UpdateLesionStatsAction->setEnabled(c.UpdateLesionStatsEnabled);
  UpdateLesionStatsBitBtn->setEnabled(c.UpdateLesionStatsEnabled);
  StatsScopeMaskRadioButton->setEnabled(c.StatsScopeMaskEnabled);
  if (ShowRoiIntensityBitBtn->text().toStdString() != c.ShowRoiIntensityCaption)
    ShowRoiIntensityBitBtn->setText(QString::fromStdString(c.ShowRoiIntensityCaption));
  if (c.ShowRoiIntensityGlyph != fShownGlyph) {
    // Bitmap 0 (icon 5) marks an open chart, bitmap 1 (icon 2) a closed one.
    TIconManager::SetGlyph(ShowRoiIntensityBitBtn, c.ShowRoiIntensityGlyph == 0 ? 5 : 2);
    fShownGlyph = c.ShowRoiIntensityGlyph;
  }
  ShowLesionMaskCurveBitBtn->setEnabled(c.ShowLesionMaskCurveEnabled);
  FixYaxisCheckBox->setChecked(c.FixYaxis);
  Put(MinYEdit, c.MinY);
  Put(MaxYEdit, c.MaxY);
  if (ROIIntensityChart->LeftTitle().toStdString() != c.leftAxisTitle)
    ROIIntensityChart->SetLeftTitle(QString::fromStdString(c.leftAxisTitle));
  if (ROISizeComboBox->currentText().toStdString() != c.ROISizeText)
    ROISizeComboBox->setCurrentText(QString::fromStdString(c.ROISizeText));
  Put(baselineMaxEdit, c.baselineMaxText);
  Put(maxTTPEdit, c.maxTTPText);
  Put(LastImgEdit, c.LastImgText);
  Put(MarkedImageAsComboBox, c.MarkedImageAsIndex);
  Put(MEDispComboBox, c.MEDispIndex);
  MEDispComboBox->setEnabled(c.MEDispEnabled);
  Put(SIConvComboBox, c.SIConvIndex);
  SIConvComboBox->setEnabled(c.SIConvEnabled);
  LinearSIR1ConvCheckBox->setChecked(c.LinearSIR1Conv);
  Put(BaselineT1SpinEdit, static_cast<int>(c.BaselineT1));
  Put(ROIIntensityChart, 0, c.markerSeries);
  Put(ROIIntensityChart, 1, c.roiSeries);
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
  fWriting = false;
}

void TMCVolRendFrame::Connect() {
  // Until the panel is bound to a domain its handlers have nothing to work on.
  auto on = [this](void (MCVolRendPanel::*handler)()) {
    return [this, handler] {
      if (fPanel->fMCDomain)
        Run([this, handler] { (fPanel.get()->*handler)(); });
    };
  };
  connect(SeqParUpdateBitBtn, &QPushButton::clicked, this, on(&MCVolRendPanel::SeqParUpdateBitBtnClick));
  connect(EdiTEBitBtn, &QPushButton::clicked, this, on(&MCVolRendPanel::EdiTEBitBtnClick));
  connect(EditDynScanTimes, &QPushButton::clicked, this, on(&MCVolRendPanel::EditDynScanTimesClick));
  connect(UseDcmParCheckBox, &QCheckBox::clicked, this, on(&MCVolRendPanel::UseDcmParCheckBoxClick));
  connect(SetAsAIFBitBtn, &QPushButton::clicked, this, on(&MCVolRendPanel::SetAsAIFBitBtnClick));
  // Only the user's choices run these; entries set from code do not.
  connect(TESortComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::TESortComboBoxChange));
  connect(MEDispComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::MEDispComboBoxChange));
  connect(MarkedImageAsComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::MEDispComboBoxChange));
  connect(SIConvComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::SIConvComboBoxChange));
  connect(KinModelComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::KinModelComboBoxChange));
  connect(ProcessAction, &QAction::triggered, this, on(&MCVolRendPanel::ProcessBitBtnClick));
  connect(ProcessBitBtn, &QPushButton::clicked, ProcessAction, &QAction::trigger);

  // Co-registration check.
  connect(CheckCoregBitBtn, &QPushButton::clicked, this, on(&MCVolRendPanel::CheckCoregBitBtnClick));
  connect(CoregResetBitBtn, &QPushButton::clicked, this, on(&MCVolRendPanel::CoregResetBitBtnClick));
  for (QDoubleSpinBox *e :
       {XTransSpinEdit, YTransSpinEdit, ZTransSpinEdit, XRotSpinEdit, YRotSpinEdit, ZRotSpinEdit})
    connect(e, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            on(&MCVolRendPanel::XTransSpinEditChange));

  // Window and display.
  const std::pair<QSpinBox *, void (MCVolRendPanel::*)()> windows[] = {
      {MPRwMaxSpinEdit, &MCVolRendPanel::MPRwMaxSpinEditChange},
      {MPRwMinSpinEdit, &MCVolRendPanel::MPRwMinSpinEditChange},
      {FwMaxSpinEdit, &MCVolRendPanel::FwMaxSpinEditChange},
      {FwMinSpinEdit, &MCVolRendPanel::FwMinSpinEditChange}};
  for (const auto &[edit, handler] : windows)
    connect(edit, QOverload<int>::of(&QSpinBox::valueChanged), this, on(handler));
  const std::pair<QAbstractButton *, void (MCVolRendPanel::*)()> clicks[] = {
      {MPRWinLevelResetBitBtn, &MCVolRendPanel::MPRWinLevelResetBitBtnClick},
      {LinkLWCheckBox, &MCVolRendPanel::LinkLWCheckBoxClick},
      {LinkZoomCheckBox, &MCVolRendPanel::LinkZoomCheckBoxClick},
      {MPRIntplOn, &MCVolRendPanel::MPRIntplOnClick},
      {MPRIntplOff, &MCVolRendPanel::MPRIntplOffClick},
      {ClearOvlButton, &MCVolRendPanel::ClearOvlButtonClick},
      {VolRendButton, &MCVolRendPanel::VolRendButtonClick},
      {OvlWinLevelResetBitBtn, &MCVolRendPanel::OvlWinLevelResetBitBtnClick},
      {UpdatePxScaleBitBtn, &MCVolRendPanel::UpdatePxScaleBitBtnClick},
      {AutoDecCheckBox, &MCVolRendPanel::AutoDecCheckBoxClick},
      {ShowRoiIntensityBitBtn, &MCVolRendPanel::ShowRoiIntensityBitBtnClick},
      {RoiSourceImUdlRadioButton, &MCVolRendPanel::RoiSourceImUdlRadioButtonClick},
      {ROiExcludeZerovalsCheckBox, &MCVolRendPanel::ROiExcludeZerovalsCheckBoxClick},
      {FixYaxisCheckBox, &MCVolRendPanel::FixYaxisCheckBoxClick},
      {ShowLesionMaskCurveBitBtn, &MCVolRendPanel::ShowLesionMaskCurveBitBtnClick},
      {VoiScopeRadioButton, &MCVolRendPanel::VoiScopeRadioButtonClick},
      {MaskScopeRadioButton, &MCVolRendPanel::MaskScopeRadioButtonClick},
      {WholeImageScopeRadioButton, &MCVolRendPanel::WholeImageScopeRadioButtonClick},
      {StatsScopeMaskRadioButton, &MCVolRendPanel::StatsScopeMaskRadioButtonClick},
      {StatsScopeVOIRadioButton, &MCVolRendPanel::StatsScopeVOIRadioButtonClick},
      {StatsScopeAllRadioButton, &MCVolRendPanel::StatsScopeAllRadioButtonClick},
      {ShowNoiseLevelCheckBox, &MCVolRendPanel::ShowNoiseLevelCheckBoxClick}};
  for (const auto &[button, handler] : clicks)
    connect(button, &QAbstractButton::clicked, this, on(handler));
  connect(FuncWinLevelWidthAction, &QAction::triggered, this,
          on(&MCVolRendPanel::FuncWinLevelWidthActionExecute));
  connect(FuncWinLevelResetBitBtn, &QPushButton::clicked, FuncWinLevelWidthAction, &QAction::trigger);
  connect(ToggleOverlayAction, &QAction::triggered, this, on(&MCVolRendPanel::ToggleOverlayActionExecute));
  connect(ToggleOvlBitBtn, &QPushButton::clicked, ToggleOverlayAction, &QAction::trigger);
  connect(RoiSourceAction, &QAction::triggered, this, on(&MCVolRendPanel::RoiSourceActionExecute));
  connect(RoiSourceImOvlRadioButton, &QRadioButton::clicked, RoiSourceAction, &QAction::trigger);
  connect(LMDColorEdit, &QPushButton::clicked, this,
          [this] { PickMaskColour(QColorDialog::getColor(ColourFromBgr(fMaskColour), this, "Mask color")); });
  for (QSlider *t : {OvlOpacityTrackBar, OvlWinMinMaxTrackBar, SetNoiseLevelTrackBar})
    connect(t, &QSlider::valueChanged, this,
            on(t == OvlOpacityTrackBar     ? &MCVolRendPanel::OvlOpacityTrackBarChange
               : t == OvlWinMinMaxTrackBar ? &MCVolRendPanel::OvlWinMinMaxTrackBarChange
                                           : &MCVolRendPanel::SetNoiseLevelTrackBarChange));
  connect(DecimalsSpinEdit1, QOverload<int>::of(&QSpinBox::valueChanged), this,
          on(&MCVolRendPanel::DecimalsSpinEdit1Change));
  // The overlay window edits act when they lose the focus.
  connect(ovlWMaxSpinEdit, &QDoubleSpinBox::editingFinished, this, on(&MCVolRendPanel::ovlWMaxSpinEditExit));
  connect(ovlWMinSpinEdit, &QDoubleSpinBox::editingFinished, this, on(&MCVolRendPanel::ovlWMinSpinEditExit));
  connect(PalComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::PalComboBoxChange));
  connect(ROISizeComboBox, QOverload<int>::of(&QComboBox::activated), this,
          on(&MCVolRendPanel::ROISizeComboBoxChange));

  // Lesion segmentation and statistics.
  const std::pair<QAbstractButton *, void (MCVolRendPanel::*)()> lesionClicks[] = {
      {AddRadioButton, &MCVolRendPanel::AddRadioButtonClick},
      {EraseRadioButton, &MCVolRendPanel::EraseRadioButtonClick},
      {SeedGrowingRadioButton, &MCVolRendPanel::SeedGrowingRadioButtonClick},
      {UseRoundCursCheckBox, &MCVolRendPanel::UseRoundCursCheckBoxClick},
      {SGAddRadioButton, &MCVolRendPanel::SGAddRadioButtonClick},
      {RemoveRadioButton, &MCVolRendPanel::RemoveRadioButtonClick},
      {SGReplaceRadioButton, &MCVolRendPanel::SGReplaceRadioButtonClick},
      {SG2DRadioButton, &MCVolRendPanel::SG2DRadioButtonClick},
      {SG3DRadioButton, &MCVolRendPanel::SG3DRadioButtonClick},
      {DilateButton, &MCVolRendPanel::DilateButtonClick},
      {ErodeButton, &MCVolRendPanel::ErodeButtonClick},
      {AddOutlButton, &MCVolRendPanel::AddOutlButtonClick},
      {RemoveOutlButton, &MCVolRendPanel::RemoveOutlButtonClick},
      {SaveButton, &MCVolRendPanel::SaveButtonClick},
      {UndoButton, &MCVolRendPanel::UndoButtonClick},
      {ExitSegmBitBtn, &MCVolRendPanel::ExitSegmBitBtnClick},
      {ExclZeroValPxCheckBox, &MCVolRendPanel::ExclZeroValPxCheckBoxClick},
      {ShowHistBitBtn, &MCVolRendPanel::ShowHistBitBtnClick},
      {CopyRoiStatsButton, &MCVolRendPanel::CopyRoiStatsButtonClick},
      {CopyLesionStatsButton, &MCVolRendPanel::CopyLesionStatsButtonClick},
      {CopyDataBitBtn, &MCVolRendPanel::CopyDataBitBtnClick},
      {CopyHistDataBitBtn, &MCVolRendPanel::CopyHistDataBitBtnClick},
      {SavePxlBitBtn, &MCVolRendPanel::SavePxlBitBtnClick},
      {HistOptionsBitBtn, &MCVolRendPanel::HistOptionsBitBtnClick}};
  for (const auto &[button, handler] : lesionClicks)
    connect(button, &QAbstractButton::clicked, this, on(handler));
  connect(BrushSizeSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          on(&MCVolRendPanel::BrushSizeSpinEditChange));
  connect(SISensSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          on(&MCVolRendPanel::SISensSpinEditChange));
  connect(DecimalsSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), this,
          on(&MCVolRendPanel::DecimalsSpinEditChange));
  connect(MaskOpacityTrackBar, &QSlider::valueChanged, this, on(&MCVolRendPanel::MaskOpacityTrackBarChange));
  // A dragged thumb reports each step; the release is the end of the scroll.
  for (QSlider *t : {SGThrsTrackBar, SGRngTrackBar}) {
    const auto handler =
        t == SGThrsTrackBar ? &MCVolRendPanel::SGThrsTrackBarTrack : &MCVolRendPanel::SGRngTrackBarTrack;
    auto track = [this, handler](bool end) {
      if (fPanel->fMCDomain)
        Run([this, handler, end] { (fPanel.get()->*handler)(end); });
    };
    connect(t, &QSlider::valueChanged, this, [track, t] { track(!t->isSliderDown()); });
    connect(t, &QSlider::sliderReleased, this, [track] { track(true); });
  }
  connect(RegisterLesionMaskAction, &QAction::triggered, this, on(&MCVolRendPanel::RegLesionMaskClick));
  connect(RegLesionMask, &QPushButton::clicked, RegisterLesionMaskAction, &QAction::trigger);
  connect(SetOvlAsMaskAction, &QAction::triggered, this, on(&MCVolRendPanel::SetOvlAsMaskActionExecute));
  connect(SetOvlAsMaskBitBtn, &QPushButton::clicked, SetOvlAsMaskAction, &QAction::trigger);
  connect(ToggleLesionMaskAction, &QAction::triggered, this,
          on(&MCVolRendPanel::ToggleLesionMaskActionExecute));
  connect(ToggleMaskBtn, &QPushButton::clicked, ToggleLesionMaskAction, &QAction::trigger);
  connect(UpdateLesionStatsAction, &QAction::triggered, this,
          on(&MCVolRendPanel::UpdateLesionStatsBitBtnClick));
  connect(UpdateLesionStatsBitBtn, &QPushButton::clicked, UpdateLesionStatsAction, &QAction::trigger);
  // The charts go to the clipboard as pictures.
  connect(CopyCurvesBitBtn, &QPushButton::clicked, ROIIntensityChart, &RoiChart::CopyAsImage);
  connect(CopyFigureBitBtn, &QPushButton::clicked, ROIIntensityChart, &RoiChart::CopyAsImage);
  connect(CopyHistBtn, &QPushButton::clicked, fHistoChart, &RoiChart::CopyAsImage);

  // The marker line: a press on a point counts as a press on the chart.
  auto down = [this](Qt::MouseButton button, QPoint pos) {
    if (fPanel->fMCDomain)
      Run([this, button, pos] { fPanel->ROIIntensityChartMouseDown(button == Qt::LeftButton, pos.x()); });
  };
  connect(ROIIntensityChart, &RoiChart::mouseDown, this, down);
  connect(ROIIntensityChart, &RoiChart::seriesClicked, this,
          [down](int, int, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) { down(button, pos); });
  connect(ROIIntensityChart, &RoiChart::mouseMoved, this, [this](QPoint pos) {
    if (fPanel->fMCDomain && fPanel->fMarkerDragging)
      Run([this, pos] { fPanel->ROIIntensityChartMouseMove(pos.x()); });
  });
  connect(ROIIntensityChart, &RoiChart::mouseUp, this, on(&MCVolRendPanel::ROIIntensityChartMouseUp));
}
