#pragma once
// AnalyzeUtils: what the Analyze 7.5 and NIfTI-1 writers need besides the
// library: a NIfTI-1 header built from the first image of a volume and the
// volume's geometry, in-place mirrors of a 16-bit plane, and the plain
// Analyze 7.5 header with its byte-order swap. Stateless; any thread.

#include <nifti1_io.h>

#include <cstdint>
#include <string>

class nImage;

// The Analyze 7.5 header, 348 bytes, as the published format lays it out.
#pragma pack(push, 1)
struct header_key {
  int32_t sizeof_hdr;
  char data_type[10];
  char db_name[18];
  int32_t extents;
  int16_t session_error;
  char regular;
  char hkey_un0;
};
struct image_dimension {
  int16_t dim[8];
  char vox_units[4];
  char cal_units[8];
  int16_t unused1;
  int16_t datatype;
  int16_t bitpix;
  int16_t dim_un0;
  float pixdim[8];
  float vox_offset;
  float funused1; // the scale factor
  float funused2;
  float funused3;
  float cal_max;
  float cal_min;
  float compressed;
  float verified;
  int32_t glmax, glmin;
};
struct data_history {
  char descrip[80];
  char aux_file[24];
  char orient;
  char originator[10];
  char generated[10];
  char scannum[10];
  char patient_id[10];
  char exp_date[10];
  char exp_time[10];
  char hist_un0[3];
  int32_t views;
  int32_t vols_added;
  int32_t start_field;
  int32_t field_skip;
  int32_t omax, omin;
  int32_t smax, smin;
};
struct dsr {
  header_key hk;
  image_dimension dime;
  data_history hist;
};
#pragma pack(pop)
static_assert(sizeof(dsr) == 348, "Analyze 7.5 header size");

class AnalyzeUtils {
public:
  // The mark the program leaves in aux_file of the files it writes.
  static constexpr const char *kProductName = "Velmorane";

  // A new header for a volume of dim3 slices and dim4 volumes of the image's
  // size; matrix is 1-based 4x4 (rows 1-3 used), voxel indices to scanner
  // millimetres. singleFile 1 makes a ".nii" header whose x and y rows are
  // negated in both the sform and the qform; 0 an Analyze-style pair header
  // holding the matrix as given. The caller frees it with nifti_image_free.
  static nifti_image *create_NIFTI_hdr(nImage *image, int dim3, int dim4, int ndim, float timeStep,
                                       const std::string &fileName, int singleFile, int datatype,
                                       float **matrix);
  // The header description: "-TR: 2000.0 -TE: NA ..." after the general
  // setting that chooses it; at most 80 characters.
  static std::string niftiDescription(nImage *image);
  // One value of that description: fixed, one decimal, 4 significant digits; "NA" for 0.
  static std::string sequenceValue(float value);

  static void flip_imageUpDown(short *plane, int width, int height);
  static void flip_imageLeftRight(short *plane, int width, int height);

  static void swap_hdr(dsr *header);
  static void swap_long(unsigned char *bytes);
  static void swap_short(unsigned char *bytes);
  static void create_analyze_header(dsr *header, nImage *image, int dim3, int xSize, int ySize,
                                    unsigned short *origin, float scale, bool eightBit);
};
