#pragma once
// A 0/1 mask over a voxel grid with simple morphological edits: dilation and
// erosion by one voxel, filling and removing loose surface voxels, growing
// the marked connected parts, and logical combination with other masks.
// Neighbours are linear offsets: across a row or slice edge they wrap, and
// only offsets that leave the array are skipped.

#include <memory>
#include <vector>

class TPixelVol;
class TThresholder;

class TMorphology {
public:
  TMorphology(int x, int y, int z);
  explicit TMorphology(TMorphology *other);
  TMorphology(TPixelVol *vol, int threshold);
  TMorphology(TThresholder *t, int level);
  TMorphology(bool *mask, TPixelVol *vol);
  TMorphology(char *mask, TPixelVol *vol);
  TMorphology(const TMorphology &) = delete;
  TMorphology &operator=(const TMorphology &) = delete;
  ~TMorphology();

  void dilate(bool is3D);
  void erode(bool is3D);
  void do_2d_dilate();
  void do_2d_erode();
  void add_outliers(bool is3D);
  void iter_add_outliers();
  void remove_outliers(unsigned char level, bool is3D);
  void iter_remove_outliers(unsigned char level);
  void seedgrow_from_marked_blobs(TMorphology *marks);
  void AND(bool *other);
  void OR(bool *other);
  void change_mask(int *values);
  void remove_non_brain_from_mask();

  void dilate_from_this_pixel(int i);
  void dilate_from_this_pixel2(int i);
  void erode_from_this_pixel(int i);
  void erode_from_this_pixel2(int i);
  // False for an index outside the mask.
  bool is_zero(const unsigned char *m, int i) const { return i >= 0 && i < count && m[i] == 0; }
  bool has_zero_neighbours(const unsigned char *m, int i) const;
  int find_zero_neighbours(const unsigned char *m, int i) const;

  int getNeighbourCount() const { return neighbourCount; }
  const int *getNeighbours() const { return neighbours; }
  int volSize() const { return count; }

  std::unique_ptr<unsigned char[]> mask;

private:
  int neighbourCount = 18;
  int neighbours[26] = {};
  TPixelVol *volume = nullptr;
  int w = 0, s = 0, count = 0;

  void Setup(int xdim, int slice, int voxels);
  bool Inside(long long i) const { return i >= 0 && i < count; }
  std::vector<int> SurfaceList() const;
};
