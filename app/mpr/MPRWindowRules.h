#pragma once
// The reformat window's rules that need no widgets: which mode may be
// switched on, when closing warns, where the splitter bars and the square
// views go, how the side panels change the window's width, how the copies
// step through the volume and name their files, how the window reacts to
// the pipeline and to the manual co-registration state.

#include <cstdint>
#include <string>
#include <vector>

class MPRModel;
class ImagePar;

namespace app::detail {

// The side panels (data panel on the left, interaction panel on the right).
constexpr int kMPRSidePanelWidth = 262;

inline const char *const kMPRTransfWarning =
    "The transformations applied in MPR have not been applied to the image series for which MPR was started.";

// The refusal of a mode whose partner is on (DTI and MIP exclude each other):
// the two lines of the information box, or empty lines when the mode may start.
struct ModeRefusal {
  std::string first, second;
  bool Refused() const { return !first.empty(); }
};
ModeRefusal DTIRefusal(bool mipOn);
ModeRefusal MIPRefusal(bool dtiOn);

// Closing warns when the setting is on and a user transformation is not the identity.
bool CloseWarns(bool warnSetting, const MPRModel &model);

// ---- layout
struct MPRRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const MPRRect &o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// The splitter of the four panes: bar 0 divides the columns, bar 1 the rows
// (percent of the left column and of the top row); maxPanel the maximised pane.
struct MPRSplit {
  int bar0 = 50, bar1 = 50;
  int maxPanel = 0;
};
// A double click on view 1 to 3: maximised, or back to 50 % when it already was.
MPRSplit ToggleViewMax(MPRSplit s, int view);
// The fourth panel: with DTI it fills the window (the menus are disabled), else 25 %.
// `menusEnabled` tells whether the menu items are enabled afterwards.
MPRSplit TogglePanel4Max(MPRSplit s, bool dtiOn, bool &menusEnabled);
// A double click on the splitter itself: a bar whose gap holds the remembered
// point goes back to 50 %; the rectangles are those of the top-left, top-right
// and bottom-left panes.
MPRSplit SplitterDblClick(MPRSplit s, int x, int y, const MPRRect &topLeft, const MPRRect &topRight,
                          const MPRRect &bottomLeft);
// The view panel inside a pane of w x h: a centred square of min(w, h) - 2.
MPRRect PaneSquare(int w, int h);
// The colour bar inside the axial view panel.
MPRRect ColourBarRect(int panelWidth, int panelHeight);

// The interaction panel: the width change of showing (on) or hiding it; none
// while another mode keeps the panel open.
int InteractionWidthChange(bool on, bool framesActive);

// The data panel's frame laid out in its parent.
struct DataFrameLayout {
  MPRRect frame, panel1, sourcePanel, sourceBox, panel2, derivedPanel, derivedBox;
};
DataFrameLayout LayoutDataFrame(int parentWidth, int parentHeight, short left, short widthReduction,
                                short top, short heightReduction);

// ---- copies and save-as
// The slices of a copy of all planes: exactly N, slice i at i x S from the edge plane.
int CopyAllSliceCount(int planeDimension);
double CopyAllSliceOffset(int index, double pixelSpacing);
// The dialog's name without its trailing extension (only at the end of the name).
std::string SaveAsBaseName(const std::string &fileName, const std::string &extension);
// The dialog's filter (1 NIfTI, 2 DICOM) as the domain's file filter index.
int SaveAsFilterIndex(int dialogFilter);

// The user transformation folded into a series' 4 x 4 affine matrix (rows and
// columns 1 to 4, single precision): M := U x M.
void FoldIntoAffine(const double user[4][4], float **M);
// True when the user transformation moves, turns or scales anything.
bool IsIdentityTransformation(const double user[4][4]);
// Gives a copied image the geometry the folded series affine holds for it
// (both affines rows and columns 1 to 4): its voxel place is found through the
// series' own affine from its position (slice index `slice` when it has none),
// its new position is that place through `folded`, its row and column
// directions and its spacings are those of the folded affine's columns.
void SetGeometryFromAffine(ImagePar &p, float **own, float **folded, int slice);

// ---- observer
// What a notification of the manual co-registration state does first (only
// the first of the chain that the aspect set contains).
enum class CoregFirstAspect {
  None,
  Redraw,
  Palette,
  Opacity,
  Hidden,
  ResetTrans,
  ResetRot,
  ResetScale,
  ResetVtx,
  ResetAll
};
CoregFirstAspect FirstCoregAspect(unsigned long long aspects);

// A task of the pipeline that started (aspect 3) or finished (aspect 4) for
// one of the window's task modes.
struct TaskReaction {
  bool enter = false; // check the mode's action and run it
  bool leave = false; // uncheck it and run it
  bool close = false; // the window closes afterwards
};
// `pending`: another task of the kind waits; `checked`: the mode is on;
// `keepOpen`: BOLD or DTI mode is on (co-registration only closes the window).
TaskReaction PipelineTaskReaction(bool started, bool finished, bool pending, bool checked, bool closesWindow,
                                  bool keepOpen);

} // namespace app::detail
