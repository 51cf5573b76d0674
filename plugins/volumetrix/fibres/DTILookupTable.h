#pragma once
// The colour tables of the fibre display: one directional table whose entry
// encodes a fibre point's principal diffusion direction, and one
// single-colour table per loaded fibre set (one hue, varying brightness).
// One instance for the process; main thread only.

#include <vector>

class vtkLookupTable;

class DTILookupTable {
public:
  static DTILookupTable *getInstance();
  static void clearInstance();

  vtkLookupTable *getDirectionalTable();
  void BuildDirectionalLUT();
  // The table entry of direction v as the dataset's orientation shows it;
  // the signs are ignored, so opposite directions share a colour.
  static int getDirectionalIndex(const float v[3], int orientation);

  // The table of set `index`, made with `hue` when the list holds fewer
  // tables; an existing table is returned unchanged.
  vtkLookupTable *BuildSingleColorLUT(int index, float hue);
  // A new table the list does not keep; the caller owns it.
  static vtkLookupTable *BuildSingleColorLUT(float hue);
  // Null for an index the list does not hold.
  vtkLookupTable *getSingleColorTable(int index) const;
  int getNumberOfSingleColorTables() const { return static_cast<int>(singleColorTables.size()); }
  void clearSingleColorLUTs();

  DTILookupTable(const DTILookupTable &) = delete;
  DTILookupTable &operator=(const DTILookupTable &) = delete;

private:
  DTILookupTable() = default;
  ~DTILookupTable();

  vtkLookupTable *directionalTable = nullptr;
  std::vector<vtkLookupTable *> singleColorTables;
};
