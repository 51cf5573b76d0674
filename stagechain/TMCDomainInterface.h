/*
 * Fixes the call contract through which separately built modules share the state of one viewing;
 * apart from a defaulted destructor it holds no code. Viewers and plug-ins write display settings,
 * regions, masks, image lists and domains through the setters, and read them back through the
 * getters. Much of this state exists twice, once per data set, while the overlay's window, cutoff
 * and opacity exist once. Setters with a `notify` argument let the caller choose whether observers
 * hear of the change. Arrays travel as bare pointers without a length, so both sides have to agree
 * on their size.
 */
#pragma once
// The shared state of one multi-channel viewing as the reformat viewers, the
// dynamic analyzer and the multi-channel and vessel plug-ins reach it. Those
// plug-ins are built apart and call through the table of virtual operations,
// so the order below is binding: after Domain's five entries (two destructors,
// attach, detach, notify) come these operations, slot 5 to slot 200. Never
// reorder, insert or remove one. The domain is found as the cookie
// "MCDomainInterface" of the structural and the functional window domain.
//
// `structural` selects the structural (reformat) data set when true, the
// functional one when false; `notify` raises the operation's aspect after the
// change. Pointers handed out stay the domain's.

#include "parameters/PerfusionAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/Palette.h"
#include "regionkit/ROIstruct.h"
#include "utilities/NApplicationGlobals.h"

#include <list>
#include <string>
#include <vector>

// Used only as pointers here, so declarations are enough. A module that looks inside one of these
// objects includes its header itself.
class ImageList;
class nImage;
class TPixelVol;
class WinDomainInterface;
class vtkMatrix4x4;

// One image list per volume (dynamic scan x echo), in volume order.
using MCVolumeList = std::vector<ImageList *>;
// The images of one slice in every volume, in volume order.
using MCSliceList = std::vector<nImage *>;
using MCDomainList = std::vector<WinDomainInterface *>;

// An implementer has to define every operation before it can be instantiated. Mark each definition
// `override`: a parameter type that differs slightly would otherwise declare a new function in a
// new slot and leave the binding one pure.
class TMCDomainInterface : public Domain {
public:
  // The numbers are compiled into every caller, so they are as binding as the slot order, and the
  // int base fixes the size passed between modules. Counting starts at 1, so a zeroed variable
  // names neither module.
  enum ActiveModule : int { amMultiChannel = 1, amVesselArchitecture = 2 };
  // Zero means no interaction mode, so a zero-initialised value is a valid one.
  enum InteractionMode : int { imNone = 0, imSliceWidget = 1 };
  enum eRoiType : int { rtSpline = 0, rtFreehand = 1, rtRectangle = 2 };
  enum eMEDisplayType : int { meSignal = 0, meR2Star = 1, meS0 = 2 };
  // Used by two independent settings, the analysis scope and the statistics scope.
  enum eVOIScope : int { vsLesionMask = 0, vsTargetVoi = 1, vsWholeVolume = 2 };

  // Overrides Domain's virtual destructor and so uses its existing entries. It adds no slot, and
  // deleting through a Domain pointer still reaches the implementer's destructor.
  ~TMCDomainInterface() override = default;

  // Domain fills slots 0 to 4, so the count starts at 5, which is byte 40 of the table with 8-byte
  // entries. A virtual operation added to Domain would shift every slot below just as one added
  // here would.
  virtual ActiveModule getActiveModule() = 0;                                                  // 5
  virtual void setActiveModule(ActiveModule module) = 0;                                       // 6
  virtual void setFrameWidth(int width) = 0;                                                   // 7
  virtual int getFrameWidth() = 0;                                                             // 8
  virtual double GetVolumeClippingRange(int axis) = 0;                                         // 9
  // Writes into the caller's buffer and returns nothing. The signature does not give the length,
  // so the buffer must hold as many values as the implementer writes.
  virtual void GetVolumeClippingPlanesPos(int axis, double *out) = 0;                          // 10
  virtual int GetActiveVolumeClippingPlane() = 0;                                              // 11
  virtual void SetActiveVolumeClippingPlanePos(double *pos) = 0;                               // 12
  virtual void SetActiveVolumeClippingPlane(int plane) = 0;                                    // 13
  // Takes one value for one axis, while SetVolumeClippingPlanesPos takes an array for the axis.
  // The two calls are not interchangeable.
  virtual void SetVolumeClippingRange(int axis, double range) = 0;                             // 14
  virtual void SetVolumeClippingPlanesPos(int axis, double *pos) = 0;                          // 15
  // Hands out the domain's own array: do not free it, and copy the values if they must outlast a
  // later setTargetVOI.
  virtual double *getTargetVOI() = 0;                                                          // 16
  virtual void setTargetVOI(double *bounds, bool notify) = 0;                                  // 17
  // Delivers whole numbers, where getTargetVOI delivers doubles, and writes them to the caller's
  // buffer instead of handing out a pointer. flipZ is given with each call, so callers that differ
  // in it must not share one result.
  virtual void getTargetVOIinImgCoords(int *out, bool flipZ) = 0;                              // 18
  // Takes ints, while setTargetVOI takes doubles, so one bounds array cannot serve both calls.
  // There is no `notify` argument either: the caller cannot choose here whether observers are
  // told.
  virtual void setFuncTargetVOI(int *bounds) = 0;                                              // 19
  virtual int *getFuncTargetVOI() = 0;                                                         // 20
  virtual bool getVoiIsSet() = 0;                                                              // 21
  virtual void setIsModifiedMaskVoi(bool modified) = 0;                                        // 22
  virtual bool getIsModifiedMaskVoi() = 0;                                                     // 23
  // Takes no argument and returns no status. Whatever the processing depends on has to be in place
  // before the call, and a caller cannot learn of success or failure from the return.
  virtual void DCEProcess() = 0;                                                               // 24
  virtual void PerfProcess() = 0;                                                              // 25
  virtual void UpdateDerivedDomans() = 0;                                                      // 26
  virtual void UpdateDraggedDomain() = 0;                                                      // 27
  // With `notify` false the value changes without its aspect. A later call with true raises only
  // its own aspect, so when several setters are grouped, the last one must raise an aspect on
  // which observers read the others again.
  virtual void setOverlayMaskColor(TColor colour, bool notify) = 0;                            // 28
  virtual TColor getOverlayMaskColor() = 0;                                                    // 29
  virtual void setOvlOpacity(float opacity, bool notify) = 0;                                  // 30
  virtual float getOvlOpacity() = 0;                                                           // 31
  // The mask has an opacity of its own; setOvlOpacity is a separate setting with its own getter.
  virtual void setOvlMaskOpacity(float opacity, bool notify) = 0;                              // 32
  virtual float getOvlMaskOpacity() = 0;                                                       // 33
  virtual void setOverlayOn(bool on) = 0;                                                      // 34
  virtual bool getOverlayOn() = 0;                                                             // 35
  // Whether an overlay exists and whether it is shown are two flags, each with its own setter and
  // getter.
  virtual void setHasOverlay(bool has) = 0;                                                    // 36
  virtual bool getHasOverlay() = 0;                                                            // 37
  virtual void toggleOverlayGUI() = 0;                                                         // 38
  virtual void toggleMaskGUI() = 0;                                                            // 39
  virtual void setOvlShift(double *shift, bool notify) = 0;                                    // 40
  virtual void setOvlRotn(double *rotation, bool notify) = 0;                                  // 41
  virtual double *getOvlShift() = 0;                                                           // 42
  virtual double *getOvlRotn() = 0;                                                            // 43
  virtual void setOvlPalette(PaletteType palette, bool notify) = 0;                            // 44
  virtual PaletteType getOvlPaletteType() = 0;                                                 // 45
  // Takes no target state, so the result depends on the state before the call. A caller that needs
  // a definite state uses setOverlayOn.
  virtual void toggleOverlay() = 0;                                                            // 46
  // Returns a float, so a position between two byte steps is kept, whereas byteToImg accepts only
  // a whole byte. Passing 127.6 on to it converts to 127, and a value outside 0 to 255 has to be
  // limited first, because that conversion is undefined in C++.
  virtual float imgToByte(float value) = 0;                                                    // 47
  virtual float byteToImg(unsigned char value) = 0;                                            // 48
  virtual TPixelVol *getOvlResampledPxVol(bool structural) = 0;                                // 49
  virtual void setOvlResampledPxVol(TPixelVol *volume, bool structural) = 0;                   // 50
  // The string is passed by value between modules built apart, so they all need the same standard
  // library layout for std::string. The same holds for the lists and vectors below.
  virtual void setOvlName(std::string name) = 0;                                               // 51
  virtual std::string getOvlName() = 0;                                                        // 52
  virtual WinDomainInterface *getOvlDomain() = 0;                                              // 53
  virtual void setOvlDomain(WinDomainInterface *domain) = 0;                                   // 54
  // Takes the value, not a position: the caller looks up the overlay pixel itself, and others read
  // the value with getOvlPxVal.
  virtual void showOvlPxValAtCursor(float value) = 0;                                          // 55
  virtual float getOvlPxVal() = 0;                                                             // 56
  virtual bool getCameraOrthPos() = 0;                                                         // 57
  virtual void setCameraOrthPos(double position) = 0;                                          // 58
  virtual void setInteractionMode(InteractionMode mode, bool notify) = 0;                      // 59
  virtual void setCursorVisible(bool visible, bool notify) = 0;                                // 60
  virtual bool getCursorVisible() = 0;                                                         // 61
  // Switches the display only; the level itself is set by setNoiseLevel in slot 194.
  virtual void showNoiseLevel(bool on) = 0;                                                    // 62
  virtual bool getShowNoiseLevel() = 0;                                                        // 63
  virtual InteractionMode getInteractionMode() = 0;                                            // 64
  virtual void getPlaneOrients(int *out) = 0;                                                  // 65
  virtual void setPlaneOrients(int *codes) = 0;                                                // 66
  virtual void UpdatePlaneCursorPosition(double *pos, bool notify) = 0;                        // 67
  // Fills the caller's buffer, so the caller keeps its own copy, unlike the pointer from
  // getTargetVOI.
  virtual void GetPlaneCursorPosition(double *out) = 0;                                        // 68
  virtual void setNumberOfDecimals(int decimals) = 0;                                          // 69
  virtual int getNumberOfDecimals() = 0;                                                       // 70
  virtual void setActiveRendPlane(int plane, bool notify) = 0;                                 // 71
  virtual int getActiveRendPlane() = 0;                                                        // 72
  virtual void setActiveDispWin(int viewer, bool notify) = 0;                                  // 73
  virtual int getActiveDispWin() = 0;                                                          // 74
  // The second flag selects the data set and is not `notify`: setInterpolation(true, false) turns
  // interpolation on for the functional data.
  virtual void setInterpolation(bool on, bool structural) = 0;                                 // 75
  virtual bool getInterpolationOn(bool structural) = 0;                                        // 76
  virtual void Reset() = 0;                                                                    // 77
  virtual void setZoomFactor(float zoom, bool notify) = 0;                                     // 78
  virtual float getZoomFactor() = 0;                                                           // 79
  // Two flags stand side by side, and swapping them still compiles: setWinMax(800, false, true)
  // sets the functional maximum and notifies. Limits set one by one pass through an in-between
  // state: going from 0..100 to 500..800 with the minimum first asks for 500..100 for a moment.
  // Set the maximum first when moving up, or use setWinLevelWidth, which takes both values at
  // once.
  virtual void setWinMax(float value, bool structural, bool notify) = 0;                       // 80
  virtual void setWinMin(float value, bool structural, bool notify) = 0;                       // 81
  virtual float getWinMax(bool structural) = 0;                                                // 82
  virtual float getWinMin(bool structural) = 0;                                                // 83
  virtual void setOvlWinMax(float value, bool notify) = 0;                                     // 84
  virtual void setOvlWinMin(float value, bool notify) = 0;                                     // 85
  virtual float getOvlWinMax() = 0;                                                            // 86
  virtual float getOvlWinMin() = 0;                                                            // 87
  // Level comes first and width second, while GetWindowLevel of TDiffusionDomainInterface has the
  // window first. All are doubles, so a mix-up compiles. By the usual imaging convention, limits
  // of 100 and 500 mean level 300 and width 400.
  virtual void getWinLevelWidth(double &level, double &width, bool structural) = 0;            // 88
  virtual void setWinLevelWidth(double level, double width, bool structural, bool notify) = 0; // 89
  virtual void getOvlWinLevelWidth(double &level, double &width) = 0;                          // 90
  // Has no `structural` argument, because the overlay has a single window; the second argument
  // from the end is the width and the last is `notify`.
  virtual void setOvlWinLevelWidth(double level, double width, bool notify) = 0;               // 91
  virtual void setLinkLevelWidth(bool link) = 0;                                               // 92
  virtual bool getLinkLevelWidth() = 0;                                                        // 93
  virtual void setLinkZoom(bool link) = 0;                                                     // 94
  virtual bool getLinkZoom() = 0;                                                              // 95
  virtual void resetWinLevelWidth(bool structural) = 0;                                        // 96
  // Sets two values in one call, and they are read back separately through getOvlPxCutoff and
  // getExclNegOvlPxls. The flag in the middle excludes negative pixels; only the last one is
  // `notify`.
  virtual void setOvlPxCutoff(float cutoff, bool excludeNegative, bool notify) = 0;            // 97
  virtual float getOvlPxCutoff() = 0;                                                          // 98
  virtual bool getExclNegOvlPxls() = 0;                                                        // 99
  virtual int *getImageVolumeDimensions(bool structural) = 0;                                  // 100
  virtual void setImageVolumeDimensions(int *dims, bool structural) = 0;                       // 101
  virtual double *getVoxelSize(bool structural) = 0;                                           // 102
  virtual void setVoxelSize(double *size, bool structural) = 0;                                // 103
  // The range of the pixel values, set apart from the display window of slots 80 to 83.
  virtual double *getPixValRange(bool structural) = 0;                                         // 104
  virtual void setPixValRange(double *range, bool structural) = 0;                             // 105
  virtual double *getOvlPixValRange() = 0;                                                     // 106
  virtual void setOvlPixValRange(double *range) = 0;                                           // 107
  virtual void updateImageDimSettings(bool structural) = 0;                                    // 108
  virtual void setRoiState(bool on, bool notify) = 0;                                          // 109
  virtual bool getRoiOn() = 0;                                                                 // 110
  virtual void setRoiType(eRoiType type) = 0;                                                  // 111
  virtual eRoiType getRoiType() = 0;                                                           // 112
  virtual void setRoiCursorSize(int size) = 0;                                                 // 113
  virtual int getRoiCursorSize() = 0;                                                          // 114
  virtual void setRoiStats(ROIstruct *stats, bool notify) = 0;                                 // 115
  virtual ROIstruct *getRoiStats() = 0;                                                        // 116
  // The matching setter is setLesionStats in slot 191. Pairs are not always neighbours, and moving
  // them together would break the order.
  virtual ROIstruct *getLesionStats() = 0;                                                     // 117
  virtual void setMEDisplayType(eMEDisplayType type) = 0;                                      // 118
  virtual eMEDisplayType getMEDisplayType() = 0;                                               // 119
  virtual void setRoiCoords(std::list<int> *coords, bool structural) = 0;                      // 120
  virtual std::list<int> *getRoiCoords(bool structural) = 0;                                   // 121
  // Has no data set flag, unlike setRoiCoords: there is one list of pixel values, while
  // coordinates are set for each data set.
  virtual void setRoiPxls(std::list<double> *values) = 0;                                      // 122
  virtual std::list<double> *getRoiPxls() = 0;                                                 // 123
  virtual void showMaskRoiIntensityCurve() = 0;                                                // 124
  // There is no setter for a definite state. To switch the target VOI on, test targetVoiOn first
  // and toggle only if it returns false.
  virtual void toggleTargetVoi() = 0;                                                          // 125
  virtual bool targetVoiOn() = 0;                                                              // 126
  // Separate from getVOIStatsScope: the analysis may cover the whole volume while the statistics
  // cover the lesion mask, so a caller that wants both changed sets both.
  virtual eVOIScope getVOIAnalysisScope() = 0;                                                 // 127
  virtual void setVOIAnalysisScope(eVOIScope scope) = 0;                                       // 128
  virtual eVOIScope getVOIStatsScope() = 0;                                                    // 129
  virtual void setVOIStatsScope(eVOIScope scope) = 0;                                          // 130
  virtual bool getIsRoiFromOvl() = 0;                                                          // 131
  virtual void setIsRoiFromOvl(bool fromOverlay) = 0;                                          // 132
  // One slice through all volumes: with 40 dynamic scans of 2 echoes the list has 80 images.
  // setImgVolList takes a single volume instead, and set4DScanList takes all 80 volumes as image
  // lists.
  virtual void setDynScanList(MCSliceList *list, bool structural) = 0;                         // 133
  virtual MCSliceList *getDynScanList(bool structural) = 0;                                    // 134
  virtual void setImgVolList(ImageList *volume, bool structural) = 0;                          // 135
  virtual ImageList *getImgVolList(bool structural) = 0;                                       // 136
  virtual void set4DScanList(MCVolumeList *list, bool structural) = 0;                         // 137
  virtual MCVolumeList *get4DScanList(bool structural) = 0;                                    // 138
  virtual bool hasDynScans(bool structural) = 0;                                               // 139
  // The middle flag is named `unused` but still has to be passed, so `notify` is the third
  // argument: a two-argument call does not compile.
  virtual void setMCDynVoxelList(std::list<float> *curve, bool unused, bool notify) = 0;       // 140
  virtual std::list<float> *getMCDynVoxelList(bool unused) = 0;                                // 141
  // Each entry is a bare float pointer. The list's size counts the entries and tells nothing about
  // how many floats lie behind each one.
  virtual void setVAIDynVoxelLists(std::list<float *> *curves, bool unused, bool notify) = 0;  // 142
  virtual std::list<float *> *getVAIDynVoxelLists() = 0;                                       // 143
  virtual void setSeqEchoes(bool sequential, bool structural) = 0;                             // 144
  virtual bool isSeqEchoes(bool structural) = 0;                                               // 145
  // The TE values are kept in a std::list, which has no indexing, so a caller that wants the value
  // for an index has to walk there from begin(), for example with std::next.
  virtual void setTEidx(int index, bool structural) = 0;                                       // 146
  virtual int getTEidx(bool structural) = 0;                                                   // 147
  virtual void setTEValues(std::list<float> *values, bool structural) = 0;                     // 148
  virtual std::list<float> *getTEValues(bool structural) = 0;                                  // 149
  virtual int getTEcount(bool structural) = 0;                                                 // 150
  virtual void update4DParameters(bool unused) = 0;                                            // 151
  // The data set flag comes first here, while most setters have it after the value. Swapped
  // arguments still compile: setDynScansCount(40, true) would mean the structural data set with a
  // count of 1.
  virtual void setDynScansCount(bool structural, int count) = 0;                               // 152
  virtual int getDynScansCount(bool structural) = 0;                                           // 153
  virtual void setTempXaxisData(TFloatPtrList *times, bool structural) = 0;                    // 154
  virtual TFloatPtrList *getTempXaxisData(bool structural) = 0;                                // 155
  virtual void setPixEditState(bool on, bool notify) = 0;                                      // 156
  virtual bool getPixEditOn() = 0;                                                             // 157
  virtual void setPixEditSeedRange(int range) = 0;                                             // 158
  virtual int getPixEditSeedRange() = 0;                                                       // 159
  // A whole number, unlike the float cutoff of the overlay: 12.7 passed in arrives as 12.
  virtual void setPixEditThres(int threshold) = 0;                                             // 160
  virtual int getPixEditThres() = 0;                                                           // 161
  virtual void setGuiPixEditOff() = 0;                                                         // 162
  virtual void clearPixEditOvl() = 0;                                                          // 163
  // The bytes come without a size, so caller and implementer have to agree on the number of voxels
  // beforehand.
  virtual void updateLesionMask(unsigned char *bytes) = 0;                                     // 164
  virtual unsigned char *getLesionMask() = 0;                                                  // 165
  virtual void saveLesionMask(bool flag) = 0;                                                  // 166
  virtual void undoLesionMask() = 0;                                                           // 167
  virtual void addMaskAsDomainOvl() = 0;                                                       // 168
  virtual void setActiveLesionMask() = 0;                                                      // 169
  // An array of bool, while the mask of getLesionMask is made of unsigned char. To move from one
  // to the other, convert voxel by voxel and do not cast the pointer.
  virtual void setResampledLesionMask(bool *mask) = 0;                                         // 170
  virtual bool *getResampledLesionMask() = 0;                                                  // 171
  // Read back through getLesionMaskOn, though the names do not match.
  virtual void setDisplayLesionMask(bool on) = 0;                                              // 172
  virtual bool getLesionMaskOn() = 0;                                                          // 173
  // Takes no argument, so the operation to apply has to be settled before the call.
  virtual void doMorphOp() = 0;                                                                // 174
  // Goes the opposite way to addMaskAsDomainOvl: the overlay becomes the mask.
  virtual void setDomainOvlAsMask() = 0;                                                       // 175
  virtual void setFuncDomain(WinDomainInterface *domain) = 0;                                  // 176
  virtual WinDomainInterface *getFuncDomain() = 0;                                             // 177
  // Can notify, while setFuncDomain and setADCDomain leave the caller no such choice.
  virtual void setMPRDomain(WinDomainInterface *domain, bool notify) = 0;                      // 178
  virtual WinDomainInterface *getMPRDomain() = 0;                                              // 179
  // Takes the wanted state, unlike toggleOverlay, so the caller need not know the current one.
  virtual void toggleCheckCoreg(bool on) = 0;                                                  // 180
  virtual bool getCheckCoregStatusOn() = 0;                                                    // 181
  virtual void resetCoregTranslations() = 0;                                                   // 182
  virtual void setGUIOvlShift(double *shift) = 0;                                              // 183
  virtual void reloadOvl() = 0;                                                                // 184
  virtual void Close() = 0;                                                                    // 185
  virtual void addParDomain(WinDomainInterface *domain) = 0;                                   // 186
  // Hands out a pointer to a vector. Do not keep iterators or element references across
  // addParDomain, since a growing vector may move its elements.
  virtual MCDomainList *getParDomains() = 0;                                                   // 187
  virtual void updateDerivedDomainStatsList() = 0;                                             // 188
  virtual void updateLesionStats(int index) = 0;                                               // 189
  virtual int getCurrentParMapIdx() = 0;                                                       // 190
  virtual void setLesionStats(ROIstruct *stats, bool notify) = 0;                              // 191
  // Both arguments are flags, with the value first: setIsSliceReodered(true, false) marks the
  // functional data set as reordered.
  virtual void setIsSliceReodered(bool reordered, bool structural) = 0;                        // 192
  virtual bool getIsSliceReodered(bool structural) = 0;                                        // 193
  // A short holds at most 32767 where it has 16 bits, so a larger level such as 40000 has to be
  // limited before the call.
  virtual void setNoiseLevel(short level) = 0;                                                 // 194
  virtual short getNoiseLevel() = 0;                                                           // 195
  // VTK objects are reference counted: code that keeps the matrix beyond the call needs a
  // reference of its own. A matrix from getCoregMatrix stays the domain's, so a caller must not
  // Delete it without having registered it.
  virtual void setCoregMatrix(vtkMatrix4x4 *matrix) = 0;                                       // 196
  virtual vtkMatrix4x4 *getCoregMatrix() = 0;                                                  // 197
  // A pointer to pointers, read as m[i][j]. It is not a contiguous float[4][4] and cannot be
  // passed where one is expected.
  virtual float **getMOrig(bool structural) = 0;                                               // 198
  virtual void setADCDomain(WinDomainInterface *domain) = 0;                                   // 199
  // The last slot: 196 operations fill slots 5 to 200, and with 8-byte entries this one lies at
  // byte 1600. Virtual operations that an implementer adds come after it and cannot be called
  // through this type.
  virtual WinDomainInterface *getADCDomain() = 0;                                              // 200
};
