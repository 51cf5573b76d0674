// The BOLD page and every view of the maps follow the analyses as they are
// now, whichever control or event changed them: contrasts added or deleted,
// a second analysis, a T set in a BOLD window beside the page, a model reset
// or estimated again, a design that cannot be read, a series closed, a BOLD
// window deleted, the page closed and opened again. After each step every
// view must show each map at the one T shown for it, in its own colour, and
// no map that is gone: the structural's overlays, the maps' own images, the
// reformat window's 2D and 3D views, the page's list, swatches and fields.

#include "plugins/actmap/BOLDFrameRules.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/ui/BOLDToggleGraphics.h"
#include "plugins/volumetrix/ui/tests/BoldPageFixture.h"

#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

namespace {

// A map's colour in the 3D view's picture: red, green and blue bits.
enum Colour { kNone = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kCyan = 6 };

const char *ColourName(int c) {
  switch (c) {
  case kRed:
    return "red";
  case kGreen:
    return "green";
  case kYellow:
    return "yellow";
  case kBlue:
    return "blue";
  case kCyan:
    return "cyan";
  default:
    return "other";
  }
}

// The colour the 2D views draw an overlay of this palette type in.
int ColourOfType(int type) {
  switch (type) {
  case 2:
  case 8:
    return kRed;
  case 9:
    return kGreen;
  case 10:
    return kBlue;
  case 11:
    return kYellow;
  default:
    return kNone;
  }
}

// A shaded pixel's colour: each channel either lit (with the brightest) or dark.
int ColourOfPixel(const unsigned char *px) {
  const int top = std::max({px[0], px[1], px[2]});
  if (top <= 40)
    return kNone;
  int colour = 0;
  for (int k = 0; k < 3; ++k) {
    if (px[k] * 10 >= top * 6)
      colour |= 1 << k;
    else if (px[k] * 3 > top)
      return kNone;
  }
  return colour;
}

// A BOLD map as its window holds it.
struct Map {
  TBoldForm *form;
  int contrast;
  WinDomainInterface *window; // null while the contrast has no map
  double t;                   // its stored threshold
};

long long Signature(WinDomainInterface *window) {
  long long sum = 0;
  ImageList *images = window->getActiveImageArray();
  for (int s = 0; images && s < images->Count(); ++s) {
    const nImage &im = *images->getItem(s);
    for (int k = 0; k < im.pixelCount; ++k)
      sum += (k % 7 + 1) * im.pixels[k];
  }
  return sum;
}

// The controls that set a threshold.
enum class Control { WindowT, WindowP, WindowBar, PageT, PageP, PageBar, ThresholdAll };
const Control kControls[] = {Control::WindowT, Control::WindowP, Control::WindowBar,   Control::PageT,
                             Control::PageP,   Control::PageBar, Control::ThresholdAll};
const char *ControlName(Control c) {
  switch (c) {
  case Control::WindowT:
    return "T typed in the BOLD window";
  case Control::WindowP:
    return "P typed in the BOLD window";
  case Control::WindowBar:
    return "the BOLD window's bar dragged";
  case Control::PageT:
    return "T typed on the page";
  case Control::PageP:
    return "P typed on the page";
  case Control::PageBar:
    return "the page's bar dragged";
  default:
    return "\"Threshold all maps\" and a T typed on the page";
  }
}

enum class Event {
  Drop,
  SecondDrop,
  ContrastAdded,
  ContrastDeleted,
  Reset,
  EstimatedAgain,
  DesignUnreadable,
  SeriesClosed,
  WindowDeleted,
  PageReopened
};

class BoldPageFollows : public BoldPageIn3D {
protected:
  void SetUp() override {
    BoldPageIn3D::SetUp();
    if (IsSkipped())
      return;
    DesignFile f;
    f.settings = "<Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime>";
    f.design = "1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1";
    f.contrasts = "<Contrast name=\"act\"> 1 0 </Contrast><Contrast name=\"neg\"> -1 0 </Contrast>";
    f.Write(BOLDAttrib::GetDesignPath() + "two10.des");
    std::ofstream(BOLDAttrib::GetDesignPath() + "broken.des") << "no design";
  }

  // The second analysis, of its own series with disc C alone, run and dropped.
  TBoldForm *SecondAnalysis() {
    secondSeries = BoldSeries(secondWindow, {0, 0, 15}, 2);
    TBoldForm *form = Run(secondSeries.get());
    if (form)
      Drop(form);
    return form;
  }

  // The analyses with their maps, in the order of the BOLD windows.
  std::vector<Map> LiveMaps() {
    std::vector<Map> maps;
    for (TBoldForm *f : TBoldForm::GetInstances()) {
      CBOLDProcess *p = f->GetProcess();
      if (!f->GetBoldDomain() || !p || !f->StatisticsShown() || p->GetNoOfContrasts() == 0)
        continue;
      const TBoldForm::WindowList *list = f->GetStatWinList();
      for (int i = 0; i < p->GetNoOfContrasts(); ++i)
        maps.push_back(
            {f, i, list && i < static_cast<int>(list->size()) ? (*list)[static_cast<size_t>(i)] : nullptr,
             p->GetTvalueThreshold(i)});
    }
    return maps;
  }

  // "two10" ("act" [1 0], "neg" [-1 0]) run in `form` and dropped, the page
  // open in 3D, "Threshold all maps" ticked and `t` typed there.
  TBOLDFrame *TwoContrastsAt(TBoldForm *&form, const char *t) {
    form = Run(boldSeries.get(), "two10");
    if (!form)
      return nullptr;
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    page->CheckThresholdAll->click();
    Type(page->TValueEdit, t);
    ExpectViewsAgree(page, std::string("two contrasts at T ") + t);
    return page;
  }

  // The BOLD window the controls act on: the last with maps.
  TBoldForm *LastAnalysis() {
    const std::vector<Map> maps = LiveMaps();
    return maps.empty() ? nullptr : maps.back().form;
  }

  // Runs `use` on overlay `m` of each of the structural's images that has it.
  void ForEachPlane(size_t m, const std::function<void(const OverlayStruct &)> &use) {
    ImageList *images = structural->getActiveImageArray();
    for (int s = 0; images && s < images->Count(); ++s) {
      const nImage &image = *images->getItem(s);
      if (image.overlays && m < image.overlays->size())
        use(*(*image.overlays)[m]);
    }
  }

  // The discs of overlay `m` of the structural that hold a value above its
  // window minimum, as the 2D views show them.
  Discs OverlayDiscs(size_t m) {
    Discs shown;
    ForEachPlane(m, [&](const OverlayStruct &o) {
      for (int k = 0; k < kCols * kRows; ++k)
        if (const int d = DiscOf(k % kCols, k / kCols); d >= 0 && o.values[k] > o.windowMin)
          shown.insert(d);
    });
    return shown;
  }

  // The discs of overlay `m` above `t`, from its values.
  Discs OverlayAbove(size_t m, double t) {
    Discs above;
    ForEachPlane(m, [&](const OverlayStruct &o) {
      for (int k = 0; k < kCols * kRows; ++k)
        if (const int d = DiscOf(k % kCols, k / kCols); d >= 0 && o.values[k] * o.scale > t)
          above.insert(d);
    });
    return above;
  }

  // The thirds of the columns (one disc each) where overlay `m` holds a value
  // above `t` anywhere, noise included; a voxel beside a third's edge counts
  // for both.
  Discs OverlayThirdsAbove(size_t m, double t) {
    Discs above;
    ForEachPlane(m, [&](const OverlayStruct &o) {
      for (int k = 0; o.values && k < kCols * kRows; ++k)
        if (o.values[k] * o.scale > t) {
          const int c = k % kCols;
          for (int n : {std::max(c - 1, 0), c, std::min(c + 1, kCols - 1)})
            above.insert(ThirdOf(n));
        }
    });
    return above;
  }

  // The colours the 3D view draws each disc in, and the pixels of each colour.
  std::vector<std::set<int>> ColoursIn3D(std::map<int, int> &pixels) {
    TvtkBorlandRenderWindow *control = TFiberTractsViewer::PeekInstance()->GetRenderWindow();
    control->Render();
    Settle(30);
    control->Render();
    const vtkSmartPointer<vtkWindowToImageFilter> grab = BackBuffer(control->GetRenderWindow());
    vtkRenderer *renderer = control->GetRenderer();
    double centre[3];
    for (int d = 0; d < 3; ++d) {
      renderer->SetWorldPoint(kDiscColumn[d] * 2.0, 5 * 2.0, 4.0, 1.0);
      renderer->WorldToDisplay();
      centre[d] = renderer->GetDisplayPoint()[0];
    }
    vtkImageData *image = grab->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    std::map<int, int> perDisc[3];
    for (int r = 0; r < dims[1]; ++r)
      for (int c = 0; c < dims[0]; ++c) {
        const int colour = ColourOfPixel(static_cast<unsigned char *>(image->GetScalarPointer(c, r, 0)));
        // Blends where surfaces meet (white, magenta) are no map's colour.
        if (colour != kRed && colour != kGreen && colour != kBlue && colour != kYellow && colour != kCyan)
          continue;
        int nearest = 0;
        for (int d = 1; d < 3; ++d)
          if (std::abs(c - centre[d]) < std::abs(c - centre[nearest]))
            nearest = d;
        ++perDisc[nearest][colour];
        ++pixels[colour];
      }
    // A colour counts from 10 pixels and a twentieth of the disc's: where
    // surfaces of two colours meet, their blend holds a few.
    std::vector<std::set<int>> colours(3);
    for (int d = 0; d < 3; ++d) {
      int all = 0;
      for (const auto &[colour, n] : perDisc[d])
        all += n;
      for (const auto &[colour, n] : perDisc[d])
        if (n >= 10 && n * 20 >= all)
          colours[static_cast<size_t>(d)].insert(colour);
    }
    return colours;
  }

  // Every view shows each map at the one T shown for it, in its own colour,
  // and no map that is gone.
  void ExpectViewsAgree(TBOLDFrame *page, const std::string &when) {
    SCOPED_TRACE(when);
    const std::vector<Map> maps = LiveMaps();

    // The BOLD windows: each T-Value field names the T its maps are drawn at,
    // the red hint asks for a structural while none holds the maps.
    for (const Map &m : maps) {
      EXPECT_EQ(!m.form->RegisterStructuralText->isHidden(), m.form->GetStructuralDomain() == nullptr)
          << "the hint to drop a structural";
      const int current = m.form->listContrast->currentRow();
      if (m.window && (m.contrast == current || m.form->CheckThresholdAll->isChecked())) {
        EXPECT_NEAR(m.form->TValueEdit->text().toDouble(), m.t, 1e-9 * std::max(1.0, m.t))
            << "the BOLD window's field for " << m.form->listContrast->item(m.contrast)->text().toStdString();
      }
    }

    // The structural: one overlay per map laid, each at its map's T, none of
    // a map that is gone.
    const OverlaySpecList *specs =
        structural->hasOverlaySpecList() ? structural->getOverlaySpecList() : nullptr;
    const size_t overlays = specs ? specs->size() : 0;
    const nImage *current = structural->getCurrentImage();
    std::map<long long, size_t> mapOf;
    for (size_t n = 0; n < maps.size(); ++n)
      if (maps[n].window)
        mapOf[Signature(maps[n].window)] = n;
    std::vector<int> overlayMap(overlays, -1); // the map of each overlay
    std::vector<int> laidAt(maps.size(), -1);  // the overlay of each map
    for (size_t k = 0; k < overlays; ++k) {
      long long sum = 0;
      ImageList *images = structural->getActiveImageArray();
      for (int s = 0; images && s < images->Count(); ++s) {
        const nImage &im = *images->getItem(s);
        if (im.overlays && k < im.overlays->size())
          for (int p = 0; p < im.pixelCount; ++p)
            sum += (p % 7 + 1) * (*im.overlays)[k]->values[p];
      }
      const auto found = mapOf.find(sum);
      if (found == mapOf.end()) {
        ADD_FAILURE() << "overlay " << k << " of the structural is no map of a BOLD window";
        continue;
      }
      const Map &m = maps[found->second];
      EXPECT_EQ(laidAt[found->second], -1)
          << "a map laid twice, as overlays " << laidAt[found->second] << " and " << k;
      laidAt[found->second] = static_cast<int>(k);
      overlayMap[k] = static_cast<int>(found->second);
      if (!current || !current->overlays || k >= current->overlays->size())
        continue;
      const OverlayStruct &o = *(*current->overlays)[k];
      const int minimum = actmap::OverlayWindowMinimum(m.t, o.scale == 0.0f ? 1.0f : o.scale);
      EXPECT_EQ(o.windowMin, minimum) << "overlay " << k << " at another T than its map's " << m.t;
      ImageList *own = m.window->getActiveImageArray();
      for (int s = 0; own && s < own->Count(); ++s)
        EXPECT_EQ(own->getItem(s)->windowMin, minimum)
            << "the map window of overlay " << k << " at another T than its map's " << m.t << ", image " << s;
      EXPECT_EQ(OverlayDiscs(k), OverlayAbove(k, m.t)) << "overlay " << k << " at t " << m.t;
    }

    // The reformat window's 2D views: the overlays of the structural, each
    // drawn as it is there.
    if (reformat) {
      const auto &volumes = reformat->Model().fOvlVols;
      EXPECT_EQ(volumes.size(), overlays) << "the reformat window's overlays";
      for (size_t k = 0; k < volumes.size() && k < overlays; ++k) {
        Discs shown;
        const TImageVolume &v = *volumes[k];
        for (int z = 0; z < v.GetNZ(); ++z)
          for (int y = 0; y < v.GetNY(); ++y)
            for (int c = 0; c < v.GetNX(); ++c)
              if (v.GetValue(c, y, z) > v.windowMin && DiscOf(c, y) >= 0)
                shown.insert(DiscOf(c, y));
        if (overlayMap[k] >= 0) {
          EXPECT_EQ(shown, OverlayAbove(k, maps[static_cast<size_t>(overlayMap[k])].t))
              << "the reformat window's overlay " << k;
        }
      }
    }

    // The page: an entry per contrast of each analysis, its swatch shown in
    // its map's colour while the map is laid; its fields those of the
    // selected map.
    ASSERT_EQ(page->listContrast->count(), static_cast<int>(maps.size())) << "the page's entries";
    for (size_t e = 0; e < maps.size(); ++e) {
      const Map &m = maps[e];
      EXPECT_EQ(page->listContrast->item(static_cast<int>(e))->text(),
                m.form->listContrast->item(m.contrast)->text())
          << "entry " << e;
      const int entryForm = page->EntryForms()[e];
      EXPECT_EQ(page->Forms()[static_cast<size_t>(entryForm)], m.form) << "the window of entry " << e;
      EXPECT_EQ(page->SwatchVisible(static_cast<int>(e)), laidAt[e] >= 0) << "the swatch of entry " << e;
      if (laidAt[e] >= 0) {
        const int type = static_cast<int>((*specs)[static_cast<size_t>(laidAt[e])]->paletteType);
        EXPECT_EQ(page->SwatchColour(static_cast<int>(e)), actmap::SwatchOfType(type).value_or(0))
            << "the swatch of entry " << e << ", overlay " << laidAt[e];
      }
    }
    for (size_t e = 0; e < maps.size(); ++e) {
      const int entry = static_cast<int>(e);
      if (laidAt[e] >= 0) {
        EXPECT_EQ(page->listContrast->item(entry)->checkState() == Qt::Checked,
                  !(*specs)[static_cast<size_t>(laidAt[e])]->enabled)
            << "the box of entry " << e << " (ticked while its map is hidden)";
      }
      if (page->SwatchVisible(entry))
        ExpectSwatchBeside(page, entry);
    }
    const int selected = page->listContrast->currentRow();
    if (maps.empty()) {
      EXPECT_EQ(page->TValueEdit->text().toStdString(), "");
      EXPECT_EQ(page->PValueEdit->text().toStdString(), "");
      EXPECT_FALSE(page->TValueEdit->isEnabled());
      EXPECT_FALSE(page->PValueEdit->isEnabled());
      EXPECT_FALSE(page->TValueLMDTrackBar->isEnabled());
    } else if (selected >= 0 && selected < static_cast<int>(maps.size())) {
      const Map &m = maps[static_cast<size_t>(selected)];
      EXPECT_EQ(m.form->listContrast->currentRow(), m.contrast)
          << "the selected entry's window selects another";
      EXPECT_NEAR(page->TValueEdit->text().toDouble(), m.t, 1e-9 * std::max(1.0, m.t)) << "the page's T";
      if (m.form->listContrast->currentRow() == m.contrast) {
        EXPECT_EQ(page->PValueEdit->text(), m.form->PValueEdit->text()) << "the page's P";
      }
    }

    // The 3D view: each map laid in its own colour, where its discs hold a t
    // above its T; nothing else.
    if (!page->ViewIn3DCheckBox->isChecked() || !TFiberTractsViewer::PeekInstance())
      return;
    // A map's noise above its T may colour the thirds it lies in, too.
    std::vector<std::set<int>> expected(3), allowed(3);
    for (size_t k = 0; k < overlays; ++k) {
      if (overlayMap[k] < 0 || !(*specs)[k]->enabled)
        continue;
      const int colour = ColourOfType(static_cast<int>((*specs)[k]->paletteType));
      const double t = maps[static_cast<size_t>(overlayMap[k])].t;
      for (int d : OverlayAbove(k, t))
        expected[static_cast<size_t>(d)].insert(colour);
      for (int d : OverlayThirdsAbove(k, t))
        allowed[static_cast<size_t>(d)].insert(colour);
    }
    std::map<int, int> pixels;
    const std::vector<std::set<int>> drawn = ColoursIn3D(pixels);
    std::ostringstream counts;
    for (const auto &[colour, n] : pixels)
      counts << " " << ColourName(colour) << " " << n;
    for (int d = 0; d < 3; ++d) {
      const std::set<int> &want = expected[static_cast<size_t>(d)], &got = drawn[static_cast<size_t>(d)];
      std::set<int> may = allowed[static_cast<size_t>(d)];
      may.insert(want.begin(), want.end());
      std::ostringstream names;
      for (int c : got)
        names << " " << ColourName(c);
      // Where two maps cover one disc, the nearer hides the other.
      const bool ok =
          std::includes(may.begin(), may.end(), got.begin(), got.end()) &&
          (want.size() > 1 ? !got.empty() : std::includes(got.begin(), got.end(), want.begin(), want.end()));
      EXPECT_TRUE(ok) << "disc "
                      << "ABC"[d] << " drawn in 3D in" << names.str() << " where "
                      << (want.empty() ? "none" : ColourName(*want.begin()))
                      << (want.size() > 1 ? " and more" : "") << " is shown; 3D pixels:" << counts.str();
    }
  }

  // The swatch of entry `e` stands beside it: its middle within the entry's
  // row, as the page shows them.
  static void ExpectSwatchBeside(TBOLDFrame *page, int e) {
    if (!page->isVisible())
      return;
    QApplication::processEvents();
    QWidget *swatch = nullptr;
    for (QWidget *w : page->listShape->findChildren<QWidget *>())
      if (w->property("tag").isValid() && w->property("tag").toInt() == e)
        swatch = w;
    ASSERT_NE(swatch, nullptr) << "no swatch for entry " << e;
    const QRect row = page->listContrast->visualItemRect(page->listContrast->item(e));
    const int top = page->listContrast->viewport()->mapToGlobal(row.topLeft()).y();
    const int middle = swatch->mapToGlobal(swatch->rect().center()).y();
    EXPECT_TRUE(middle >= top && middle < top + row.height())
        << "the swatch of entry " << e << " has its middle at " << middle << ", its row runs from " << top
        << " to " << top + row.height();
  }

  // A click on the box of entry `e`, where the list draws it.
  static void ClickBox(TBOLDFrame *page, int e) {
    QListWidget *list = page->listContrast;
    QListWidgetItem *item = list->item(e);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text();
    option.checkState = item->checkState();
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    Settle(20);
  }

  // A colour chosen for entry `e` as the user does: a press on its swatch,
  // then the item of the menu that pops up.
  static void ChooseColour(TBOLDFrame *page, int e, const char *name) {
    QWidget *swatch = nullptr;
    for (QWidget *w : page->listShape->findChildren<QWidget *>())
      if (w->property("tag").isValid() && w->property("tag").toInt() == e)
        swatch = w;
    ASSERT_NE(swatch, nullptr);
    QTest::mouseClick(swatch, Qt::LeftButton);
    QMenu *menu = page->ContrastPopupMenu;
    ASSERT_TRUE(Eventually([&] { return menu->isVisible(); })) << "the colour menu";
    for (QAction *a : menu->actions())
      if (a->text() == name) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        break;
      }
    EXPECT_TRUE(Eventually([&] { return !menu->isVisible(); }));
  }

  // A number typed into a BOLD window's field, Enter pressed.
  static void TypeInWindow(QLineEdit *field, const char *text) { Type(field, text); }

  // The bar dragged to `position` and let go.
  static void Drag(QSlider *bar, int position) {
    bar->setSliderDown(true);
    bar->setValue(position);
    bar->setSliderDown(false);
  }

  // Applies a control as the user does; false when it cannot be used now.
  bool Apply(Control c, TBOLDFrame *page) {
    TBoldForm *form = LastAnalysis();
    switch (c) {
    case Control::WindowT:
    case Control::WindowP:
    case Control::WindowBar: {
      if (!form)
        return false;
      if (c == Control::WindowT) {
        Type(form->TValueEdit, "10");
      } else if (c == Control::WindowP) {
        Type(form->PValueEdit, "1e-5");
      } else {
        QSlider *bar = form->TValueLMDTrackBar;
        Drag(bar, static_cast<int>(8 * bar->maximum() / form->GetTMax()));
      }
      return true;
    }
    case Control::PageT:
    case Control::PageP:
    case Control::PageBar:
    case Control::ThresholdAll:
      if (!page->TValueEdit->isEnabled() || page->listContrast->count() == 0)
        return false;
      if (c == Control::PageT) {
        Type(page->TValueEdit, "5");
      } else if (c == Control::PageP) {
        Type(page->PValueEdit, "2.04e-10");
      } else if (c == Control::PageBar) {
        QSlider *bar = page->TValueLMDTrackBar;
        Drag(bar, static_cast<int>(6 * bar->maximum() / page->LargestT()));
      } else {
        page->CheckThresholdAll->click();
        Type(page->TValueEdit, "10");
      }
      return true;
    }
    return false;
  }

  // The contrast editing page of the window opened, a contrast added, the
  // toggle of condition `condition` set and named `name`.
  void AddContrast(TBoldForm *form, const char *name, size_t condition = 0) {
    if (!form->PanelDropDown->isVisible())
      form->BtnEditContrast->click();
    const int before = form->listContrast->count();
    const QString first = before > 0 ? form->listContrast->item(0)->text() : QString();
    form->BtnAddContrast->click();
    // The new contrast stays selected, whatever the page lists.
    ASSERT_EQ(form->listContrast->currentRow(), before) << "the contrast added is not the one selected";
    ASSERT_GT(form->ToggleGraphics().size(), condition);
    QTest::mouseClick(form->ToggleGraphics()[condition]->UpperSquare(), Qt::LeftButton);
    if (before > 0) {
      EXPECT_EQ(form->listContrast->item(0)->text(), first) << "the toggle changed another contrast";
    }
    form->EditContrastName->selectAll();
    QTest::keyClicks(form->EditContrastName, name);
  }

  // The design chosen again in the window, Next and Process.
  void EstimateAgain(TBoldForm *form, const char *design = "task") {
    auto items = form->DesignListBox->findItems(design, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
    form->BtnNext->click();
    form->CheckPreproc->setChecked(false);
    form->CheckGLM->setChecked(true);
    form->BtnProcess->click();
    ASSERT_TRUE(
        ServeUntil([&] { return form->PageControlMain->currentIndex() == 2 && form->StatisticsShown(); }));
  }

  // The first series' image window closed.
  void CloseFirstSeries() {
    boldSeries.reset();
    boldWindow.domain = nullptr;
  }

  // A BOLD window opened on the structural (Modules > BOLD) and closed: the
  // registry deletes the windows of closed series as it makes it.
  void OpenAnotherBoldWindow() {
    host->active = structural.get();
    bold->performAction(0);
    if (TBoldForm *other = TBoldForm::GetInstance(structural.get()))
      other->close();
  }

  // The reformat window opened by MPR in a BOLD window: on the BOLD page.
  TBOLDFrame *PageOpenedByMPR() {
    OpenReformat();
    TBOLDFrame *page = TBOLDFrame::IsActive() ? TBOLDFrame::GetInstance() : nullptr;
    EXPECT_NE(page, nullptr) << "MPR opens the reformat window on the BOLD page";
    if (page)
      ViewIn3D(page);
    return HasFatalFailure() ? nullptr : page;
  }

  // The reformat window's BOLD page closed and opened again, "View in 3D"
  // ticked again.
  TBOLDFrame *ReopenPage() {
    reformat->Action("fBOLDAction")->trigger();
    EXPECT_FALSE(TBOLDFrame::IsActive());
    TBOLDFrame *page = OpenBoldPage();
    if (!page)
      return nullptr;
    Eventually([&] { return page->ViewIn3DCheckBox->isEnabled(); });
    if (!page->ViewIn3DCheckBox->isChecked())
      page->ViewIn3DCheckBox->click();
    Settle(50);
    return page;
  }

  // Fires the event; answers the page then open.
  TBOLDFrame *Fire(Event e, TBOLDFrame *page, TBoldForm *first) {
    switch (e) {
    case Event::Drop:
      Drop(first);
      break;
    case Event::SecondDrop:
      if (TBoldForm *second = secondSeries ? TBoldForm::GetInstance(secondSeries.get()) : nullptr)
        Drop(second);
      else
        SecondAnalysis();
      break;
    case Event::ContrastAdded:
      // Of the second condition, a map unlike the first's.
      AddContrast(first, "pos", 1);
      break;
    case Event::ContrastDeleted:
      first->BtnDeleteContrast->click();
      break;
    case Event::Reset:
      first->BtnClearAll->click();
      break;
    case Event::EstimatedAgain:
      first->BtnClearAll->click();
      EstimateAgain(first);
      break;
    case Event::DesignUnreadable: {
      first->BtnPrevious->click();
      first->BtnPreviousCpy->click();
      auto items = first->DesignListBox->findItems("broken", Qt::MatchExactly);
      EXPECT_EQ(items.size(), 1);
      if (items.size() == 1) {
        first->DesignListBox->setCurrentItem(items[0]);
        items[0]->setSelected(true);
        first->BtnNext->click();
      }
      break;
    }
    case Event::SeriesClosed:
      CloseFirstSeries();
      break;
    case Event::WindowDeleted:
      CloseFirstSeries();
      OpenAnotherBoldWindow();
      break;
    case Event::PageReopened:
      return ReopenPage();
    }
    Settle(30);
    return page;
  }
};

// ---- The routes the probe walked

class BoldPageRoutes;
struct PageRoute {
  const char *name;
  // Walks the route as the user does; answers the BOLD page it leaves open.
  TBOLDFrame *(BoldPageRoutes::*walk)();
};

void PrintTo(const PageRoute &route, std::ostream *out) { *out << route.name; }

class BoldPageRoutes : public BoldPageFollows, public ::testing::WithParamInterface<PageRoute> {
public:
  // Two contrasts, "act" and "neg", all maps at T 4; "act" deleted, then
  // "pos" added and the structural dropped again.
  TBOLDFrame *AContrastDeletedAndAdded() {
    TBoldForm *form = nullptr;
    TBOLDFrame *page = TwoContrastsAt(form, "4");
    if (!page)
      return nullptr;
    form->BtnEditContrast->click();
    form->listContrast->setCurrentRow(0);
    form->BtnDeleteContrast->click();
    ExpectViewsAgree(page, "act deleted");
    EXPECT_EQ(form->EditContrastName->text().toStdString(), "neg") << "the Name field after the delete";
    if (page->listContrast->count() == 2) {
      sink.texts.clear();
      page->listContrast->setCurrentRow(1);
      page->listContrastClick();
      EXPECT_EQ(sink.texts, std::vector<std::string>{});
    }
    AddContrast(form, "pos");
    ExpectViewsAgree(page, "pos added");
    Drop(form);
    Type(page->TValueEdit, "4");
    return page;
  }

  // Analysis 1 dropped, analysis 2 dropped, then T 10 typed in analysis 2's
  // BOLD window.
  TBOLDFrame *ASecondAnalysisTTypedInItsWindow() {
    if (!Analyse())
      return nullptr;
    TBoldForm *second = SecondAnalysis();
    if (!second)
      return nullptr;
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    Type(second->TValueEdit, "10");
    return page;
  }

  // The page at T 9.995 with View in 3D; 4 typed in the BOLD window beside it.
  TBOLDFrame *ATTypedInTheWindowBesideThePage() {
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    Type(page->TValueEdit, "10");
    ExpectViewsAgree(page, "T 10 on the page");
    Type(form->TValueEdit, "4");
    EXPECT_EQ(page->TValueEdit->text().toStdString(), "4");
    ExpectViewsAgree(page, "4 typed in the window");
    Type(form->PValueEdit, "1e-5");
    ExpectViewsAgree(page, "a P typed in the window");
    QSlider *bar = form->TValueLMDTrackBar;
    Drag(bar, static_cast<int>(8 * bar->maximum() / form->GetTMax()));
    return page;
  }

  // T 10, the page open; Reset, the design chosen again, Process; MPR in the
  // BOLD window; the structural dropped again and a T typed on the page.
  TBOLDFrame *AModelEstimatedAgain() {
    TBoldForm *form = Run(boldSeries.get());
    if (!form)
      return nullptr;
    Type(form->TValueEdit, "10");
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    form->BtnClearAll->click();
    ExpectViewsAgree(page, "reset");
    EstimateAgain(form);
    ExpectViewsAgree(page, "estimated again");
    sink.texts.clear();
    form->MPRButton->click();
    EXPECT_EQ(sink.texts.size(), 1u) << "MPR without a structural says what to do";
    Drop(form);
    ExpectViewsAgree(page, "dropped again");
    sink.texts.clear();
    Type(page->TValueEdit, "10");
    EXPECT_EQ(sink.texts, std::vector<std::string>{});
    return page;
  }

  // Two analyses dropped, the page open; the first series closed, the
  // reformat window closed and opened again from the other BOLD window.
  TBOLDFrame *AClosedSeriesListedAgain() {
    if (!Analyse())
      return nullptr;
    TBoldForm *second = SecondAnalysis();
    TBOLDFrame *page = second ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    CloseFirstSeries();
    ExpectViewsAgree(page, "the first series closed");
    reformat->ClearModes();
    reformat.reset();
    TFiberTractsViewer::DeleteInstance();
    TInteractionFrames::DeleteInstance();
    EXPECT_FALSE(TBOLDFrame::IsActive());
    second->MPRButton->click();
    page = PageOpenedByMPR();
    if (!page)
      return nullptr;
    ExpectViewsAgree(page, "opened again");
    velm_test::FakePlugin &database = host->Add("Studybase");
    page->SaveContrastButton->click();
    EXPECT_EQ(database.performed.size(), 1u) << "maps saved";
    return page;
  }

  // Two analyses on the structural (the second at T 8), no page open; the
  // first series closed; MPR in the second's BOLD window.
  TBOLDFrame *OneOfTwoSeriesClosedWithoutThePage() {
    if (!Analyse())
      return nullptr;
    TBoldForm *second = SecondAnalysis();
    if (!second)
      return nullptr;
    Type(second->TValueEdit, "8");
    sink.texts.clear();
    CloseFirstSeries();
    EXPECT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u, 1u)
        << "the second analysis's map stays on the structural";
    EXPECT_EQ(second->GetStructuralDomain(), structural.get());
    host->active = structural.get();
    second->MPRButton->click();
    EXPECT_FALSE(second->isVisible()) << "its MPR works";
    return PageOpenedByMPR();
  }

  // A BOLD window's design fails to read while another, never dropped, has
  // its maps: the page re-lays only what was on the structural.
  TBOLDFrame *ARelayOfMapsNeverDropped() {
    TBoldForm *first = Analyse();
    if (!first)
      return nullptr;
    secondSeries = BoldSeries(secondWindow, {0, 0, 15}, 2);
    if (!Run(secondSeries.get()))
      return nullptr;
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    ExpectViewsAgree(page, "one dropped, one not");
    Fire(Event::DesignUnreadable, page, first);
    EXPECT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u, 0u)
        << "a map never dropped laid on the structural";
    return page;
  }

  // A page opened on maps already laid shows their swatches; emptied, its
  // fields are empty and disabled, and a T typed there says nothing.
  TBOLDFrame *ThePageOpenedAndEmptied() {
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    EXPECT_TRUE(page->SwatchVisible(0)) << "the swatch at the page's opening";
    ExpectViewsAgree(page, "opened");
    form->BtnClearAll->click();
    return page;
  }
};

TEST_P(BoldPageRoutes, EveryViewShowsTheMapsAsTheyAreNow) {
  TBOLDFrame *page = (this->*GetParam().walk)();
  ASSERT_NE(page, nullptr);
  Settle(50);
  ExpectViewsAgree(page, "at the end of the route");
}

const PageRoute kPageRoutes[] = {
    {"AContrastDeletedAndAdded", &BoldPageRoutes::AContrastDeletedAndAdded},
    {"ASecondAnalysisTTypedInItsWindow", &BoldPageRoutes::ASecondAnalysisTTypedInItsWindow},
    {"ATTypedInTheWindowBesideThePage", &BoldPageRoutes::ATTypedInTheWindowBesideThePage},
    {"AModelEstimatedAgain", &BoldPageRoutes::AModelEstimatedAgain},
    {"AClosedSeriesListedAgain", &BoldPageRoutes::AClosedSeriesListedAgain},
    {"OneOfTwoSeriesClosedWithoutThePage", &BoldPageRoutes::OneOfTwoSeriesClosedWithoutThePage},
    {"ARelayOfMapsNeverDropped", &BoldPageRoutes::ARelayOfMapsNeverDropped},
    {"ThePageOpenedAndEmptied", &BoldPageRoutes::ThePageOpenedAndEmptied},
};
INSTANTIATE_TEST_SUITE_P(Routes, BoldPageRoutes, ::testing::ValuesIn(kPageRoutes),
                         [](const ::testing::TestParamInfo<PageRoute> &info) { return info.param.name; });

// ---- Every control after every event, with one analysis and with two

struct Crossing {
  const char *name;
  Event event;
  int analyses;
};

void PrintTo(const Crossing &c, std::ostream *out) { *out << c.name; }

class BoldPageCrossing : public BoldPageFollows, public ::testing::WithParamInterface<Crossing> {};

TEST_P(BoldPageCrossing, EveryControlAfterTheEvent) {
  const Crossing &row = GetParam();
  TBoldForm *first = Analyse();
  ASSERT_NE(first, nullptr);
  if (row.analyses == 2) {
    ASSERT_NE(SecondAnalysis(), nullptr);
  }
  TBOLDFrame *page = OpenPageIn3D();
  ASSERT_NE(page, nullptr);
  ExpectViewsAgree(page, "before the event");
  page = Fire(row.event, page, first);
  ASSERT_NE(page, nullptr);
  ExpectViewsAgree(page, "after the event");
  for (Control c : kControls) {
    sink.texts.clear();
    if (!Apply(c, page))
      continue;
    ExpectViewsAgree(page, ControlName(c));
    EXPECT_EQ(sink.texts, std::vector<std::string>{}) << ControlName(c);
  }
}

const Crossing kCrossings[] = {
    {"Drop1", Event::Drop, 1},
    {"Drop2", Event::Drop, 2},
    {"SecondDrop1", Event::SecondDrop, 1},
    {"SecondDrop2", Event::SecondDrop, 2},
    {"ContrastAdded1", Event::ContrastAdded, 1},
    {"ContrastAdded2", Event::ContrastAdded, 2},
    {"ContrastDeleted1", Event::ContrastDeleted, 1},
    {"ContrastDeleted2", Event::ContrastDeleted, 2},
    {"Reset1", Event::Reset, 1},
    {"Reset2", Event::Reset, 2},
    {"EstimatedAgain1", Event::EstimatedAgain, 1},
    {"EstimatedAgain2", Event::EstimatedAgain, 2},
    {"DesignUnreadable1", Event::DesignUnreadable, 1},
    {"DesignUnreadable2", Event::DesignUnreadable, 2},
    {"SeriesClosed1", Event::SeriesClosed, 1},
    {"SeriesClosed2", Event::SeriesClosed, 2},
    {"WindowDeleted1", Event::WindowDeleted, 1},
    {"WindowDeleted2", Event::WindowDeleted, 2},
    {"PageReopened1", Event::PageReopened, 1},
    {"PageReopened2", Event::PageReopened, 2},
};
INSTANTIATE_TEST_SUITE_P(Events, BoldPageCrossing, ::testing::ValuesIn(kCrossings),
                         [](const ::testing::TestParamInfo<Crossing> &info) { return info.param.name; });

// ---- A BOLD window's own "Threshold All Maps" ticked: a T, P or bar set in
// the window or on the page moves both maps of that window, and every view
// draws each at the T its field shows

struct OwnAll {
  const char *name;
  Control control;
  bool pageAll; // the page's "Threshold all maps" ticked as well
};

void PrintTo(const OwnAll &row, std::ostream *out) { *out << row.name; }

class BoldPageOwnAll : public BoldPageFollows, public ::testing::WithParamInterface<OwnAll> {};

TEST_P(BoldPageOwnAll, EveryMapOfTheWindowIsDrawnAtTheTItsFieldShows) {
  const OwnAll &row = GetParam();
  TBoldForm *form = Run(boldSeries.get(), "two10");
  ASSERT_NE(form, nullptr);
  // Ticked once, it is stored: every later estimate has it ticked.
  form->CheckThresholdAll->click();
  ASSERT_TRUE(BOLDAttrib::GetInstance(form->GetBoldDomain())->TValueThresholdAll);
  Drop(form);
  TBOLDFrame *page = OpenPageIn3D();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->listContrast->count(), 2);
  if (row.pageAll)
    page->CheckThresholdAll->click();
  sink.texts.clear();
  ASSERT_TRUE(Apply(row.control, page));
  ExpectViewsAgree(page, ControlName(row.control));
  Type(page->TValueEdit, "4");
  ExpectViewsAgree(page, "then T 4 typed on the page");
  EXPECT_EQ(sink.texts, std::vector<std::string>{});
}

const OwnAll kOwnAll[] = {
    {"WindowT", Control::WindowT, false},
    {"WindowP", Control::WindowP, false},
    {"WindowBar", Control::WindowBar, false},
    {"PageT", Control::PageT, false},
    {"PageP", Control::PageP, false},
    {"PageBar", Control::PageBar, false},
    {"WindowTWithThePagesBox", Control::WindowT, true},
    {"WindowPWithThePagesBox", Control::WindowP, true},
    {"WindowBarWithThePagesBox", Control::WindowBar, true},
    {"PageTWithThePagesBox", Control::PageT, true},
    {"PagePWithThePagesBox", Control::PageP, true},
    {"PageBarWithThePagesBox", Control::PageBar, true},
};
INSTANTIATE_TEST_SUITE_P(WindowsOwnBox, BoldPageOwnAll, ::testing::ValuesIn(kOwnAll),
                         [](const ::testing::TestParamInfo<OwnAll> &info) { return info.param.name; });

// ---- Hidden maps, colours and swatches across the page's rebuilds and the
// maps laid again

// The maps of "two10" at T 5 on the page, for all: "act" draws discs A and B
// (red), "neg" nothing.
class BoldPageLooks : public BoldPageFollows {
protected:
  TBOLDFrame *TwoContrastsAtT5() { return TwoContrastsAt(form, "5"); }

  // The palette type of the overlay that draws entry `e`'s map, -1 for none.
  int TypeOfEntry(TBOLDFrame *page, int e) {
    const int o = page->EntryOverlay(e);
    const OverlaySpecList *specs =
        structural->hasOverlaySpecList() ? structural->getOverlaySpecList() : nullptr;
    return specs && o >= 0 && o < static_cast<int>(specs->size())
               ? static_cast<int>((*specs)[static_cast<size_t>(o)]->paletteType)
               : -1;
  }

  // The page's entry of contrast `contrast` of the window `of` (the page
  // lists the windows in the order of their image windows), -1 for none.
  static int EntryOf(TBOLDFrame *page, const TBoldForm *of, int contrast) {
    int seen = 0;
    for (size_t e = 0; e < page->EntryForms().size(); ++e)
      if (page->Forms()[static_cast<size_t>(page->EntryForms()[e])] == of && seen++ == contrast)
        return static_cast<int>(e);
    return -1;
  }

  bool EntryShown(TBOLDFrame *page, int e) {
    const int o = page->EntryOverlay(e);
    const OverlaySpecList *specs =
        structural->hasOverlaySpecList() ? structural->getOverlaySpecList() : nullptr;
    return specs && o >= 0 && o < static_cast<int>(specs->size()) &&
           (*specs)[static_cast<size_t>(o)]->enabled;
  }

  TBoldForm *form = nullptr;
};

TEST_F(BoldPageLooks, AHiddenMapStaysHiddenAcrossARenameAnAddAndASecondDrop) {
  TBOLDFrame *page = TwoContrastsAtT5();
  ASSERT_NE(page, nullptr);
  ClickBox(page, EntryOf(page, form, 0));
  ASSERT_FALSE(EntryShown(page, EntryOf(page, form, 0))) << "the box hides the map";
  ExpectViewsAgree(page, "act hidden");

  // Renamed in its window.
  form->listContrast->setCurrentRow(0);
  form->listContrastClick();
  if (!form->PanelDropDown->isVisible())
    form->BtnEditContrast->click();
  form->EditContrastName->selectAll();
  QTest::keyClicks(form->EditContrastName, "on");
  ASSERT_EQ(page->listContrast->item(0)->text().toStdString(),
            form->listContrast->item(0)->text().toStdString());
  EXPECT_FALSE(EntryShown(page, EntryOf(page, form, 0))) << "renamed";
  ExpectViewsAgree(page, "the hidden map renamed");

  AddContrast(form, "pos", 1);
  EXPECT_FALSE(EntryShown(page, EntryOf(page, form, 0))) << "a contrast added";
  ExpectViewsAgree(page, "a contrast added");

  ASSERT_NE(SecondAnalysis(), nullptr);
  Type(page->TValueEdit, "5");
  EXPECT_FALSE(EntryShown(page, EntryOf(page, form, 0))) << "a second analysis dropped";
  ExpectViewsAgree(page, "a second analysis dropped");

  // Unticked, it is shown.
  ClickBox(page, EntryOf(page, form, 0));
  EXPECT_TRUE(EntryShown(page, EntryOf(page, form, 0))) << "unticked";
  EXPECT_EQ(page->listContrast->item(EntryOf(page, form, 0))->checkState(), Qt::Unchecked);
  ExpectViewsAgree(page, "shown again");
}

TEST_F(BoldPageLooks, AColourChosenOnThePageStaysWhereverTheMapsAreLaidAgain) {
  TBOLDFrame *page = TwoContrastsAtT5();
  ASSERT_NE(page, nullptr);
  ChooseColour(page, 0, "Green");
  ASSERT_EQ(TypeOfEntry(page, EntryOf(page, form, 0)), 9);
  EXPECT_EQ(page->SwatchColour(EntryOf(page, form, 0)), 0x008000u);
  ExpectViewsAgree(page, "act green");
  ClickBox(page, 1);
  ASSERT_FALSE(EntryShown(page, EntryOf(page, form, 1))) << "neg hidden";

  const struct {
    const char *name;
    std::function<void()> relay;
  } relays[] = {
      {"a contrast added", [&] { AddContrast(form, "pos", 1); }},
      {"that contrast deleted", [&] { form->BtnDeleteContrast->click(); }},
      {"the green contrast edited",
       [&] {
         form->listContrast->setCurrentRow(0);
         form->listContrastClick();
         // "act" [1 0] to [1 -1]: its map made anew; the entry keeps its colour.
         QTest::mouseClick(form->ToggleGraphics()[1]->LowerSquare(), Qt::LeftButton);
       }},
      {"a map window closed",
       [&] {
         AddContrast(form, "pos", 1);
         Settle(30);
         const TBoldForm::WindowList *maps = form->GetStatWinList();
         ASSERT_TRUE(maps && maps->size() == 3u && (*maps)[2]);
         (*maps)[2]->Delete();
       }},
      {"another analysis on the structural, its series closed",
       [&] {
         SecondAnalysis();
         secondSeries.reset();
         secondWindow.domain = nullptr;
       }},
  };
  for (const auto &r : relays) {
    r.relay();
    Settle(30);
    EXPECT_EQ(TypeOfEntry(page, EntryOf(page, form, 0)), 9) << r.name;
    EXPECT_EQ(page->SwatchColour(EntryOf(page, form, 0)), 0x008000u) << r.name;
    EXPECT_FALSE(EntryShown(page, EntryOf(page, form, 1))) << r.name;
    ExpectViewsAgree(page, r.name);
  }
}

// The structural's window stays on the image and in the scroll mode its user
// looks at while the maps are laid again.
TEST_F(BoldPageLooks, TheStructuralKeepsItsImageAndScrollModeAcrossARelay) {
  // A structural of two dynamic scans, where laying maps browses the first.
  structural.reset();
  structural.reset(ImageWindowDomain(
      &structuralWindow, kCols, kRows, kSlices, 2,
      [](int, int, int k) { return static_cast<int16_t>(300 + 20 * (k % kCols)); }, structuralStorage));
  structuralWindow.domain = structural.get();
  ASSERT_TRUE(structural->isMultiDim());
  TBOLDFrame *page = TwoContrastsAtT5();
  ASSERT_NE(page, nullptr);
  const struct {
    unsigned mode;
    int image;
  } places[] = {{1, 2}, {0, 4}, {1, 0}};
  int n = 0;
  for (const auto &place : places) {
    structural->scrollComboChange(place.mode);
    structural->scrollAndUpdate(place.image, true);
    ASSERT_EQ(structural->getSelectedItem(), place.mode);
    ASSERT_EQ(structural->getCurrentIndex(), place.image);
    // A contrast added, then deleted: the maps laid again each time.
    if (n++ % 2 == 0)
      AddContrast(form, "pos", 1);
    else
      form->BtnDeleteContrast->click();
    Settle(30);
    EXPECT_EQ(structural->getSelectedItem(), place.mode) << "the scroll mode, at image " << place.image;
    EXPECT_EQ(structural->getCurrentIndex(), place.image) << "the image, in mode " << place.mode;
    EXPECT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u,
              static_cast<size_t>(form->listContrast->count()))
        << "the maps laid again";
  }
}

TEST_F(BoldPageLooks, EachSwatchStandsBesideItsOwnEntry) {
  ASSERT_NE(Run(boldSeries.get()), nullptr);
  secondSeries = BoldSeries(secondWindow, {0, 0, 15}, 2);
  ASSERT_NE(Run(secondSeries.get()), nullptr);
  // The analysis listed first is never dropped: only the second draws.
  std::vector<TBoldForm *> listed;
  for (TBoldForm *f : TBoldForm::GetInstances())
    if (f->StatisticsShown())
      listed.push_back(f);
  ASSERT_EQ(listed.size(), 2u);
  Drop(listed[1]);
  TBOLDFrame *page = OpenPageIn3D();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->listContrast->count(), 2);
  EXPECT_FALSE(page->SwatchVisible(0)) << "the analysis that draws nothing";
  EXPECT_TRUE(page->SwatchVisible(1)) << "the analysis drawn";
  ExpectViewsAgree(page, "the first listed draws nothing");
  // Both drawn, each beside its own.
  Drop(listed[0]);
  ExpectViewsAgree(page, "both drawn");
}

// "Threshold all maps" with a T above an analysis's own largest t: that
// analysis takes its largest, as its own field would, and says nothing then
// nor when its field loses the focus.
TEST_F(BoldPageLooks, EachAnalysisTakesTheTItCanHold) {
  ASSERT_NE(Analyse(), nullptr);
  TBoldForm *second = SecondAnalysis();
  ASSERT_NE(second, nullptr);
  TBOLDFrame *page = OpenPageIn3D();
  ASSERT_NE(page, nullptr);
  std::vector<TBoldForm *> forms = page->Forms();
  ASSERT_EQ(forms.size(), 2u);
  std::sort(forms.begin(), forms.end(),
            [](TBoldForm *a, TBoldForm *b) { return a->GetTMax() < b->GetTMax(); });
  ASSERT_LT(forms[0]->GetTMax(), forms[1]->GetTMax());
  ASSERT_EQ(page->LargestT(), forms[1]->GetTMax());
  page->CheckThresholdAll->click();
  const struct {
    const char *name;
    std::function<void()> use;
  } controls[] = {
      {"the largest T typed on the page",
       [&] { Type(page->TValueEdit, actmap::ThresholdText(page->LargestT()).c_str()); }},
      {"P 0 typed on the page", [&] { Type(page->PValueEdit, "0"); }},
      {"the page's bar at its end",
       [&] { Drag(page->TValueLMDTrackBar, page->TValueLMDTrackBar->maximum()); }},
      {"the largest T typed in the other window",
       [&] { Type(forms[1]->TValueEdit, actmap::ThresholdText(forms[1]->GetTMax()).c_str()); }},
  };
  for (const auto &c : controls) {
    sink.texts.clear();
    c.use();
    for (TBoldForm *f : forms) {
      const double tMax = f->GetTMax();
      EXPECT_NEAR(f->GetProcess()->GetTvalueThreshold(0), tMax, 1e-9 * tMax) << c.name;
      EXPECT_NEAR(f->TValueEdit->text().toDouble(), tMax, 1e-9 * tMax) << c.name;
      // Its field left with nothing typed.
      QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
      QApplication::sendEvent(f->TValueEdit, &out);
      EXPECT_NEAR(f->GetProcess()->GetTvalueThreshold(0), tMax, 1e-9 * tMax) << c.name;
    }
    EXPECT_EQ(sink.texts, std::vector<std::string>{}) << c.name;
    TBoldForm *selected = page->Forms()[static_cast<size_t>(page->EntryForms()[0])];
    EXPECT_EQ(page->TValueEdit->text(), selected->TValueEdit->text()) << c.name;
  }
}

} // namespace
