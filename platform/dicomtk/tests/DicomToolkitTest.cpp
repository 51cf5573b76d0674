// The toolkit layer itself: value cursors, conversions and their statuses,
// private blocks, callbacks that refuse, library and application states.

#include "platform/dicomtk/DicomToolkit.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {

// Hands ownership of the new message to the test, which has to free it: several tests end by
// checking the open object count, and a leftover from an earlier test in the same process would
// show there. EXPECT is used because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns int.
int Message() {
  int id = -1;
  EXPECT_EQ(MC_Open_Empty_Message(&id), MC_NORMAL_COMPLETION);
  return id;
}

// Its one global instance is destroyed at normal process exit and removes the scratch directory
// with all that the tests left in it. The directory name stays empty until Scratch has run, and
// then nothing is removed.
struct Sweeper {
  std::string dir;
  ~Sweeper() {
    // The error_code overload reports failures without throwing; an exception leaving a destructor
    // would end the process.
    std::error_code ec;
    if (!dir.empty())
      std::filesystem::remove_all(dir, ec);
  }
} gSweeper;

// Builds a path in a directory of this process and creates the directory, but not the file. With
// process id 4711 and no VELM_TEST_TMP, "cb.dcm" becomes /tmp/dicomtk-4711/cb.dcm. The process id
// keeps test binaries that run at the same time apart. An empty variable counts as unset, and
// repeated calls are harmless because of mkdir -p.
std::string Scratch(const char *name) {
  const char *base = getenv("VELM_TEST_TMP");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/dicomtk-" + std::to_string(getpid());
  std::string cmd = "mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  gSweeper.dir = dir;
  return dir + "/" + name;
}

} // namespace

TEST(DicomToolkit, NextReadsStepOverNullValues) {
  int id = Message();
  const unsigned long kIS = 0x00200013;
  ASSERT_EQ(MC_Set_Value_From_String(id, kIS, "1"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Set_Next_Value_From_String(id, kIS, ""), MC_NORMAL_COMPLETION);
  // 70000 serves three checks: it fits an int, it does not fit a short (at most 32767), and its
  // text is five characters long.
  ASSERT_EQ(MC_Set_Next_Value_From_Int(id, kIS, 70000), MC_NORMAL_COMPLETION);
  int count = 0;
  ASSERT_EQ(MC_Get_Value_Count(id, kIS, &count), MC_NORMAL_COMPLETION);
  EXPECT_EQ(count, 3);
  int v = 0;
  EXPECT_EQ(MC_Get_Next_Value_To_Int(id, kIS, &v), MC_NORMAL_COMPLETION); // a first Next gives value 1
  EXPECT_EQ(v, 1);
  EXPECT_EQ(MC_Get_Next_Value_To_Int(id, kIS, &v), MC_NULL_VALUE);
  EXPECT_EQ(MC_Get_Next_Value_To_Int(id, kIS, &v), MC_NORMAL_COMPLETION);
  EXPECT_EQ(v, 70000);
  // The cursor has passed the third and last value. Running off the end has a status of its own,
  // so a caller can tell it from the null value in the middle.
  EXPECT_EQ(MC_Get_Next_Value_To_Int(id, kIS, &v), MC_NO_MORE_VALUES);
  unsigned long length = 0;
  // Positions count from 1 here, so 2 is the empty value and 3 is 70000.
  EXPECT_EQ(MC_Get_Value_Length(id, kIS, 2, &length), MC_NULL_VALUE);
  EXPECT_EQ(MC_Get_Value_Length(id, kIS, 3, &length), MC_NORMAL_COMPLETION);
  EXPECT_EQ(length, 5u);
  short s = 0;
  // A plain Get moves the cursor back to value 1. The two ShortInt reads below therefore meet
  // value 2, the null one, and then value 3.
  EXPECT_EQ(MC_Get_Value_To_Int(id, kIS, &v), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Get_Next_Value_To_ShortInt(id, kIS, &s), MC_NULL_VALUE);
  EXPECT_EQ(MC_Get_Next_Value_To_ShortInt(id, kIS, &s), MC_NOT_REPRESENTABLE); // 70000
  // binary values: text of the value, checked conversions
  const unsigned long kUS = 0x00280010;
  ASSERT_EQ(MC_Set_Value_From_String(id, kUS, "512"), MC_NORMAL_COMPLETION);
  // An unsigned 16-bit value ends at 65535. Neither this refused set nor the next one may touch
  // what is stored: the read below still has to find 512.
  EXPECT_EQ(MC_Set_Value_From_Int(id, kUS, 70000), MC_NOT_REPRESENTABLE);
  EXPECT_EQ(MC_Set_Value_From_String(id, kUS, "abc"), MC_CANNOT_CONVERT_TEXT);
  char text[8];
  EXPECT_EQ(MC_Get_Value_To_String(id, kUS, 8, text), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(text), "512");
  // The size has to cover the terminator: "512" needs four bytes, so 8 is enough and 3 is not.
  EXPECT_EQ(MC_Get_Value_To_String(id, kUS, 3, text), MC_BUFFER_TOO_SMALL);
  EXPECT_EQ(MC_Set_Value_From_String(id, 0x00080060, "mr"), MC_INVALID_CHARS_IN_VALUE); // stored anyway
  EXPECT_EQ(MC_Get_Value_To_String(id, 0x00080060, 8, text), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(text), "mr");
  EXPECT_EQ(MC_Add_Standard_Attribute(id, kUS), MC_TAG_ALREADY_EXISTS);
  // Odd groups are private, so 0x0009 cannot take a standard attribute.
  EXPECT_EQ(MC_Add_Standard_Attribute(id, 0x00091010), MC_INVALID_TAG);
  // The identifier names a message, not a file. The refused call has to leave both the object and
  // the variable alone, since the next line frees the message through it.
  EXPECT_EQ(MC_Free_File(&id), MC_INVALID_FILE_ID);
  EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
}

// Private attributes are addressed by creator name, group and one byte; the block number in
// between depends on the order of reservation. FIRST takes block 0x10 and SECOND 0x11, so byte
// 0x05 of SECOND is the tag 0x00291105, which is read directly further down.
TEST(DicomToolkit, PrivateBlocksByCreator) {
  int id = Message();
  EXPECT_EQ(MC_Add_Private_Attribute(id, "FIRST", 0x0029, 0x05, FL), MC_NO_PRIVATE_BLOCK);
  ASSERT_EQ(MC_Add_Private_Block(id, "FIRST", 0x0029), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Add_Private_Block(id, "SECOND", 0x0029), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Add_Private_Block(id, "SECOND", 0x0029), MC_NORMAL_COMPLETION); // reserved already
  // Private blocks exist in odd groups only, so 0x0028 is refused whatever the creator.
  EXPECT_EQ(MC_Add_Private_Block(id, "EVEN", 0x0028), MC_INVALID_TAG);
  ASSERT_EQ(MC_Add_Private_Attribute(id, "SECOND", 0x0029, 0x05, OB), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Add_Private_Attribute(id, "SECOND", 0x0029, 0x05, OB), MC_TAG_ALREADY_EXISTS);
  // bytes of two floats, then read as FL once the representation is imposed
  float values[2] = {0.5f, -2.0f};
  ASSERT_EQ(MC_Set_pValue_From_String(id, "SECOND", 0x0029, 0x05, ""), MC_NORMAL_COMPLETION);
  struct Src {
    float *v;
  } src{values};
  // The lambda captures nothing, so it converts to a plain function pointer, and its data comes in
  // through the user argument. It hands out a pointer to the array of the test, which outlives the
  // call; 8 is the size of two 4-byte floats.
  auto supply = [](int, unsigned long, int, void *user, int *size, void **data, int *last) -> MC_STATUS {
    *data = static_cast<Src *>(user)->v;
    *size = 8;
    *last = 1;
    return MC_NORMAL_COMPLETION;
  };
  ASSERT_EQ(MC_Set_pValue_From_Function(id, "SECOND", 0x0029, 0x05, &src, supply), MC_NORMAL_COMPLETION);
  char creator[16];
  EXPECT_EQ(MC_Get_Value_To_String(id, 0x00290011, 16, creator), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(creator), "SECOND");
  MC_VR vr;
  int count = 0;
  // As OB the eight bytes count as one value. Once FL is imposed below, the same bytes count as
  // two.
  ASSERT_EQ(MC_Get_pAttribute_Info(id, "SECOND", 0x0029, 0x05, &vr, &count), MC_NORMAL_COMPLETION);
  EXPECT_EQ(vr, OB);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(MC_Set_pValue_Representation(id, "SECOND", 0x0029, 0x05, FL), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_pValue_Representation(id, "SECOND", 0x0029, 0x05, FL), MC_VR_ALREADY_SET);
  ASSERT_EQ(MC_Get_Attribute_Info(id, 0x00291105, &vr, &count),
            MC_NORMAL_COMPLETION); // block 0x11, byte 0x05
  EXPECT_EQ(vr, FL);
  EXPECT_EQ(count, 2);
  float f = 0;
  EXPECT_EQ(MC_Get_pValue_To_Float(id, "SECOND", 0x0029, 0x05, &f), MC_NORMAL_COMPLETION);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(MC_Get_Next_pValue_To_Float(id, "SECOND", 0x0029, 0x05, &f), MC_NORMAL_COMPLETION);
  EXPECT_EQ(f, -2.0f);
  // FIRST has its block but no byte 0x05 in it, which is another status than the
  // MC_NO_PRIVATE_BLOCK seen above, before the block was reserved.
  EXPECT_EQ(MC_Get_pValue_To_Float(id, "FIRST", 0x0029, 0x05, &f), MC_INVALID_TAG);
  EXPECT_EQ(MC_Delete_Private_Attribute(id, "SECOND", 0x0029, 0x05), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
}

// Runs a small object through the write and read callbacks, first with ones that refuse and then
// with ones that work. The bytes collected in the sink by the write are the input of the read, so
// the two halves depend on each other and on their order.
TEST(DicomToolkit, RefusingCallbacksFailTheCall) {
  int id = Message();
  ASSERT_EQ(MC_Set_Value_From_String(id, 0x00080016, "1.2.840.10008.5.1.4.1.1.4"), MC_NORMAL_COMPLETION);
  // From here on the same identifier names a file object: it is written with MC_Write_File and has
  // to be released with MC_Free_File.
  ASSERT_EQ(MC_Message_To_File(id, Scratch("cb.dcm").c_str()), MC_NORMAL_COMPLETION);
  // The file meta information has to name a transfer syntax, here explicit VR little endian,
  // before the object is written.
  ASSERT_EQ(MC_Set_Value_From_String(id, 0x00020010, "1.2.840.10008.1.2.1"), MC_NORMAL_COMPLETION);
  auto refuse = [](char *, void *, int, void *, int, int) -> MC_STATUS { return MC_CANNOT_COMPLY; };
  EXPECT_EQ(MC_Write_File(id, 0, nullptr, refuse), MC_CALLBACK_CANNOT_COMPLY);
  // bytes arrive in pieces with the first and last flags
  struct Sink {
    std::string bytes;
    int firsts = 0, lasts = 0;
  } sink;
  // The flags are added up instead of tested, so a first or last flag raised on more than one
  // piece would show as a sum above 1.
  auto store = [](char *, void *user, int size, void *data, int first, int last) -> MC_STATUS {
    auto *s = static_cast<Sink *>(user);
    s->bytes.append(static_cast<char *>(data), size_t(size));
    s->firsts += first;
    s->lasts += last;
    return MC_NORMAL_COMPLETION;
  };
  ASSERT_EQ(MC_Write_File(id, 0, &sink, store), MC_NORMAL_COMPLETION);
  EXPECT_EQ(sink.firsts, 1);
  EXPECT_EQ(sink.lasts, 1);
  // A DICOM file starts with a preamble of 128 bytes, and the four letters follow it.
  EXPECT_EQ(sink.bytes.substr(128, 4), "DICM");

  int file = -1;
  ASSERT_EQ(MC_Create_Empty_File(&file, "x"), MC_NORMAL_COMPLETION);
  auto stop = [](char *, void *, int, int *, void **, int *) -> MC_STATUS { return MC_CANNOT_COMPLY; };
  // The refused open must leave the file object usable, because the same identifier is opened
  // again below with a callback that delivers.
  EXPECT_EQ(MC_Open_File(0, file, nullptr, stop), MC_CALLBACK_CANNOT_COMPLY);
  struct Src {
    std::string *bytes;
    size_t pos;
  } src{&sink.bytes, 0};
  // An explicit VR element header takes at least 8 bytes, so with pieces of at most 7 no header
  // arrives whole and the parser has to resume in the middle of tags and lengths. The last flag is
  // raised together with the piece that reaches the end.
  auto read = [](char *, void *user, int, int *size, void **data, int *last) -> MC_STATUS {
    auto *s = static_cast<Src *>(user);
    size_t n = std::min<size_t>(7, s->bytes->size() - s->pos); // tiny pieces
    *data = s->bytes->data() + s->pos;
    *size = int(n);
    s->pos += n;
    *last = s->pos >= s->bytes->size();
    return MC_NORMAL_COMPLETION;
  };
  ASSERT_EQ(MC_Open_File(0, file, &src, read), MC_NORMAL_COMPLETION);
  char uid[65];
  EXPECT_EQ(MC_Get_Value_To_String(file, 0x00080016, 65, uid), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(uid), "1.2.840.10008.5.1.4.1.1.4");
  TRANSFER_SYNTAX ts;
  // The file object is open and readable, yet this call accepts messages only.
  EXPECT_EQ(MC_Get_Message_Transfer_Syntax(file, &ts), MC_INVALID_MESSAGE_ID);
  EXPECT_EQ(MC_Free_File(&file), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Free_File(&id), MC_NORMAL_COMPLETION);
  // Counts objects of all kinds in the whole process, so it also catches what an earlier test left
  // open.
  EXPECT_EQ(MC_Open_Object_Count(), 0);
}

// A file object stays open beside the message, so the query has to tell the kinds apart and not
// just look for a known identifier.
TEST(DicomToolkit, AMessageIsOpenUntilFreedAndNoOtherObjectIsOne) {
  int msg = 0, file = 0;
  ASSERT_EQ(MC_Open_Empty_Message(&msg), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Create_Empty_File(&file, "x"), MC_NORMAL_COMPLETION);
  EXPECT_TRUE(MC_Message_Is_Open(msg));
  EXPECT_FALSE(MC_Message_Is_Open(file));
  // The free call gets the address of msg and may change it, so the number is kept aside for the
  // query afterwards.
  const int freed = msg;
  EXPECT_EQ(MC_Free_Message(&msg), MC_NORMAL_COMPLETION);
  EXPECT_FALSE(MC_Message_Is_Open(freed));
  EXPECT_EQ(MC_Free_File(&file), MC_NORMAL_COMPLETION);
}

TEST(DicomToolkit, TransferSyntaxNames) {
  TRANSFER_SYNTAX ts;
  ASSERT_EQ(MC_Get_Enum_From_Transfer_Syntax("1.2.840.10008.1.2.4.70", &ts), MC_NORMAL_COMPLETION);
  EXPECT_EQ(ts, JPEG_LOSSLESS_HIER_14);
  // A DICOM UID has at most 64 characters; the 65th byte is for the terminator.
  char uid[65];
  ASSERT_EQ(MC_Get_Transfer_Syntax_From_Enum(JPEG_2000, uid, 65), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(uid), "1.2.840.10008.1.2.4.91");
  // This enumerator exists but has no UID, so the conversion has to fail and not return a
  // neighbour's text.
  EXPECT_EQ(MC_Get_Transfer_Syntax_From_Enum(IMPLICIT_BIG_ENDIAN, uid, 65), MC_INVALID_TRANSFER_SYNTAX);
  EXPECT_EQ(MC_Get_Enum_From_Transfer_Syntax("1.2.3", &ts), MC_INVALID_TRANSFER_SYNTAX);
  char service[65];
  ASSERT_EQ(MC_Get_MergeCOM_Service("1.2.840.10008.5.1.4.1.1.4", service, 65), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(service), "STANDARD_MR");
  ASSERT_EQ(MC_Get_UID_From_MergeCOM_Service("STANDARD_ENCAPSULATED_PDF", uid, 65), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(uid), "1.2.840.10008.5.1.4.1.1.104.1");
  char name[64];
  ASSERT_EQ(MC_Get_Tag_Info(0x00280010, name, 64), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(name), "Rows");
}

TEST(DicomToolkit, EveryStatusHasItsOwnText) {
  const MC_STATUS statuses[] = {MC_ASSOCIATION_CLOSED,   MC_TIMEOUT,          MC_UNKNOWN_HOST_CONNECTED,
                                MC_NEGOTIATION_ABORTED,  MC_INVALID_ASSOC_ID, MC_ASSOCIATION_ABORTED,
                                MC_ASSOCIATION_REJECTED, MC_NETWORK_FAILURE,  MC_UNEXPECTED_COMMAND,
                                MC_NORMAL_COMPLETION,    MC_EMPTY_VALUE,      MC_INVALID_TAG,
                                MC_NULL_VALUE,           MC_CANNOT_COMPLY,    MC_INVALID_VR_CODE};
  std::vector<std::string> texts;
  for (const MC_STATUS st : statuses) {
    const std::string text = MC_Error_Message(st);
    EXPECT_NE(text, "Unknown status") << st;
    // Each text is compared with those gathered so far and then added, which covers every pair in
    // the list. The message names the status and the text when two of them collide.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << st << ": " << text;
    texts.push_back(text);
  }
  EXPECT_EQ(std::string(MC_Error_Message(4999)), "Unknown status");
}

// Resident kilobytes of this process.
long ResidentKb() {
  long pages = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  // The kernel reports pages, not bytes: with pages of 4096 bytes the factor is 4, so 1000
  // resident pages give 4000. If the file cannot be read or parsed, the result is 0.
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(DicomToolkit, CleanupGivesFreedMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
  // 64 MB in small blocks, freed below one that stays: the heap cannot
  // shrink by itself, only a trim hands the pages back.
  std::vector<char *> blocks;
  // 65536 blocks of 1000 bytes are 64000 kB. Blocks this small come from the heap itself; large
  // ones could get mappings of their own, which go back to the system on free and would prove
  // nothing about the trim.
  for (int i = 0; i < 65536; ++i) {
    blocks.push_back(static_cast<char *>(std::malloc(1000)));
    // Writing to the block makes its pages resident. Memory that is allocated but never touched
    // would not appear in the measurement.
    std::memset(blocks.back(), 1, 1000);
    // Seen from outside, so that the compiler keeps the blocks.
    asm volatile("" : : "r"(blocks.back()) : "memory");
  }
  char *top = static_cast<char *>(std::malloc(1000));
  asm volatile("" : : "r"(top) : "memory");
  for (char *b : blocks)
    std::free(b);
  // Taken after the blocks are freed, so the difference is the work of the cleanup call alone and
  // not of free.
  const long before = ResidentKb();
  MC_Cleanup_Memory(1);
  const long after = ResidentKb();
  std::free(top);
  // About half of the 64000 kB has to come back. The slack allows for pages that stay resident for
  // other reasons.
  EXPECT_GT(before - after, 32 * 1024) << before << " kB before, " << after << " kB after";
}

// Walks through the states in order: not initialized, configured, initialized, registered,
// released. The first check needs a library that nothing in this process has initialized before,
// and the final release restores that state for tests that follow.
TEST(DicomToolkit, LibraryAndApplicationStates) {
  int app = -1;
  EXPECT_EQ(MC_Register_Application(&app, "AE"), MC_LIBRARY_NOT_INITIALIZED);
  EXPECT_EQ(MC_Set_MergeINI(Scratch("none.ini").c_str()), MC_CONFIG_FILE_MISSING);
  const std::string folder = Scratch("folder.ini");
  // A directory exists under that name, so a mere test for existence would accept it; the call has
  // to report it like an absent file.
  std::filesystem::create_directories(folder);
  EXPECT_EQ(MC_Set_MergeINI(folder.c_str()), MC_CONFIG_FILE_MISSING);
  const std::string ini = Scratch("merge.ini");
  ASSERT_EQ(MC_Write_Default_MergeINI(ini.c_str()), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Set_MergeINI(ini.c_str()), MC_NORMAL_COMPLETION);
  char value[512];
  ASSERT_EQ(MC_Get_MergeINI_Value("Network", "ListenPort", 512, value), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(value), "104");
  ASSERT_EQ(MC_Get_MergeINI_Value("Storage_SCP_Service_List", "Services", 512, value), MC_NORMAL_COMPLETION);
  EXPECT_NE(std::string(value).find("STANDARD_MR"), std::string::npos);
  ASSERT_EQ(MC_Get_String_Config_Value(MC_CONFIG_JPEG_COLOR_MODEL, 512, value), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(value), "YBR_FULL_422");
  ASSERT_EQ(MC_Library_Initialization(nullptr, nullptr, nullptr), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Library_Initialization(nullptr, nullptr, nullptr), MC_LIBRARY_ALREADY_INITIALIZED);
  // The title has 18 characters, and an application entity title may have at most 16.
  EXPECT_EQ(MC_Register_Application(&app, "TOO_LONG_A_TITLE_X"), MC_INVALID_AE_TITLE);
  ASSERT_EQ(MC_Register_Application(&app, "MYAE"), MC_NORMAL_COMPLETION);
  int again = -1;
  // A second registration of the same title is reported as such, but still delivers the identifier
  // of the first one, not a new one.
  EXPECT_EQ(MC_Register_Application(&again, "MYAE"), MC_ALREADY_REGISTERED);
  EXPECT_EQ(again, app);
  // The library cannot be released while an application is registered. The refusal leaves
  // everything in place, so releasing the application and then the library still works.
  EXPECT_EQ(MC_Library_Release(), MC_STILL_REGISTERED);
  EXPECT_EQ(MC_Release_Application(&app), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Release_Application(&app), MC_INVALID_APPLICATION_ID);
  EXPECT_EQ(MC_Library_Release(), MC_NORMAL_COMPLETION);
}

namespace {

// Collects a value handed out in pieces.
MC_STATUS TakeBytes(int, unsigned long, void *user, int size, void *data, int, int) {
  // Appends, so the string has to be empty before a read starts; pieces of any size then add up to
  // the whole value.
  static_cast<std::string *>(user)->append(static_cast<char *>(data), size_t(size));
  return MC_NORMAL_COMPLETION;
}

// Hands a whole value over in one piece.
MC_STATUS GiveBytes(int, unsigned long, int, void *user, int *size, void **data, int *last) {
  // Gives out a pointer into the caller's string instead of a copy, so that string has to stay
  // alive and unchanged until the toolkit call returns.
  auto *s = static_cast<std::string *>(user);
  *data = s->data();
  *size = int(s->size());
  *last = 1;
  return MC_NORMAL_COMPLETION;
}

// A message with the image attributes of rows x columns grey or RGB samples.
int ImageMessage(int rows, int columns, int samples, int bits) {
  // The caller owns the message and adds the pixel data itself. The high bit is one less than the
  // bits stored, so 16 bits give 15, and the samples are unsigned.
  int id = Message();
  const std::pair<unsigned long, int> values[] = {
      {0x00280010, rows}, {0x00280011, columns},  {0x00280002, samples}, {0x00280100, bits},
      {0x00280101, bits}, {0x00280102, bits - 1}, {0x00280103, 0}};
  for (const auto &[tag, value] : values)
    EXPECT_EQ(MC_Set_Value_From_Int(id, tag, value), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(id, 0x00280004, samples == 3 ? "RGB" : "MONOCHROME2"),
            MC_NORMAL_COMPLETION);
  // Planar configuration has a meaning only with several samples per pixel. 0 stands for samples
  // interleaved by pixel: red, green, blue, red and so on.
  if (samples == 3) {
    EXPECT_EQ(MC_Set_Value_From_Int(id, 0x00280006, 0), MC_NORMAL_COMPLETION);
  }
  return id;
}

// Opens a file through a plain read callback.
int OpenPath(const std::string &path) {
  // The path doubles as the name of the file object, and the toolkit passes that name to the
  // callback, which opens it. The identifier is returned even when opening failed, and the caller
  // frees it with MC_Free_File.
  int id = -1;
  EXPECT_EQ(MC_Create_Empty_File(&id, path.c_str()), MC_NORMAL_COMPLETION);
  struct Reader {
    FILE *f = nullptr;
    char buf[16384];
  } reader;
  // The end is noticed by feof, which needs a read that comes up short. A file of exactly 32768
  // bytes therefore takes three calls: 16384, 16384, and then 0 bytes with the last flag.
  auto read = [](char *name, void *user, int first, int *size, void **data, int *last) -> MC_STATUS {
    auto *r = static_cast<Reader *>(user);
    if (first)
      r->f = fopen(name, "rb");
    if (!r->f)
      return MC_CANNOT_COMPLY;
    *size = int(fread(r->buf, 1, sizeof r->buf, r->f));
    *data = r->buf;
    *last = feof(r->f) ? 1 : 0;
    return MC_NORMAL_COMPLETION;
  };
  MC_STATUS st = MC_Open_File(0, id, &reader, read);
  // Closed here and not in the callback, so the handle is released also when parsing stops before
  // the last piece. It is null when the first call could not open the file.
  if (reader.f)
    fclose(reader.f);
  EXPECT_EQ(st, MC_NORMAL_COMPLETION) << path;
  return id;
}

// Reads one frame of the pixel data: the first one, or with next set the one after the frame read
// last. Without a registered decompressor the result is the stored bytes, with one it is pixels.
// The status goes out separately because an empty result alone does not tell why.
std::string Collect(int id, bool next, MC_STATUS &st) {
  std::string out;
  st = next ? MC_Get_Next_Encapsulated_Value_To_Function(id, 0x7FE00010, &out, TakeBytes)
            : MC_Get_Encapsulated_Value_To_Function(id, 0x7FE00010, &out, TakeBytes);
  return out;
}

} // namespace

TEST(DicomToolkit, AConfigurationIsCheckedWithoutBeingTaken) {
  const char *const lists[] = {"Storage_SCP_Service_List"};
  // Folds the status and both texts into one string, so that each case needs a single expectation.
  // An unknown list is shown after "but" when the file is usable, and after a slash when it is
  // not.
  const auto check = [&](const std::string &path) {
    // The second buffer starts with a text of its own. The expected refusals contain no slash
    // part, so the call has to empty this buffer even when it fails for another reason.
    char reason[256] = {0}, unknown[256] = "left as it was";
    const MC_STATUS st =
        MC_Check_MergeINI(path.c_str(), lists, 1, reason, sizeof reason, unknown, sizeof unknown);
    return st == MC_NORMAL_COMPLETION ? "usable" + (*unknown ? ", but " + std::string(unknown) : "")
                                      : std::string(reason) + (*unknown ? " / " + std::string(unknown) : "");
  };
  const auto file = [](const char *name, const std::string &text) {
    const std::string path = Scratch(name);
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  };
  const std::string folder = Scratch("check-folder.ini");
  std::filesystem::create_directories(folder);
  // The cases go from a path that cannot be read to a fully known list, each getting one step
  // further through the check. The blank entry and the trailing comma in the service lists must
  // not be reported as unknown names.
  const struct {
    std::string path, expected;
  } cases[] = {
      {Scratch("check-none.ini"), "it cannot be read (No such file or directory)"},
      {folder, "it is not a file"},
      {file("check-empty.ini", ""), "it has no [Network] section"},
      {file("check-nolist.ini", "[Network]\nListenPort = 104\n"),
       "its [Storage_SCP_Service_List] names no service"},
      {file("check-unknown.ini", "[Network]\n[Storage_SCP_Service_List]\nServices = NOT_A_SERVICE\n"),
       "its [Storage_SCP_Service_List] names no service"},
      // A port that is no port is the listener's to say; every name that is
      // no service is told, wherever it stands in the list.
      {file("check-good.ini", "[Network]\nListenPort = abc\n[Storage_SCP_Service_List]\nServices = NOT_ONE, "
                              "STANDARD_MR, , STANDARD_CTT\n"),
       "usable, but its [Storage_SCP_Service_List] names services the toolkit does not know: NOT_ONE, "
       "STANDARD_CTT"},
      // Cut in the middle of a name.
      {file("check-cut.ini", "[Network]\n[Storage_SCP_Service_List]\nServices = STANDARD_MR, STANDARD_"),
       "usable, but its [Storage_SCP_Service_List] names services the toolkit does not know: STANDARD_"},
      {file("check-known.ini",
            "[Network]\n[Storage_SCP_Service_List]\nServices = STANDARD_MR, STANDARD_CT,\n"),
       "usable"},
  };
  // Joins the status number and the value, so the comparison works whether or not an earlier test
  // has put a configuration in use: a failing query has to fail in the same way afterwards.
  const auto inUse = [] {
    char value[64] = {0};
    return std::to_string(MC_Get_MergeINI_Value("Network", "ListenPort", sizeof value, value)) + value;
  };
  const std::string before = inUse();
  for (const auto &c : cases)
    EXPECT_EQ(check(c.path), c.expected) << c.path;
  // Nothing was taken: the configuration in use stays.
  EXPECT_EQ(inUse(), before);
}

// The uncompressed sample is the reference for its compressed variants. Each variant is read
// twice, first without a codec to get the stored bytes and then with one to get the pixels.
TEST(DicomToolkit, CompressedFramesDecodeToTheOriginalPixels) {
  // File names are appended directly, so the configured directory has to end with a slash.
  const std::string dir = VELM_PUBLIC_SAMPLES;
  if (access((dir + "MR_small.dcm").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the public DICOM test files are not installed";
  int plain = OpenPath(dir + "MR_small.dcm");
  std::string want;
  ASSERT_EQ(MC_Get_Value_To_Function(plain, 0x7FE00010, &want, TakeBytes), MC_NORMAL_COMPLETION);
  // 64 by 64 samples of two bytes make 8192 bytes. A wrong reference would make the comparisons
  // below pointless, so the test stops here.
  ASSERT_EQ(want.size(), 64u * 64u * 2u);
  MC_STATUS st;
  EXPECT_EQ(Collect(plain, false, st), "");
  EXPECT_EQ(st, MC_INVALID_CALL_STATE); // not encapsulated
  ASSERT_EQ(MC_Free_File(&plain), MC_NORMAL_COMPLETION);

  struct Case {
    const char *file;
    bool rle;
  };
  for (const Case &c : {Case{"MR_small_RLE.dcm", true}, Case{"MR_small_jp2klossless.dcm", false}}) {
    SCOPED_TRACE(c.file);
    int id = OpenPath(dir + c.file);
    const std::string compressed = Collect(id, false, st); // no codec: the bytes as stored
    EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    EXPECT_FALSE(compressed == want);
    ASSERT_EQ(MC_Register_Compression_Callbacks(id, c.rle ? MC_RLE_Compressor : MC_Standard_Compressor,
                                                c.rle ? MC_RLE_Decompressor : MC_Standard_Decompressor),
              MC_NORMAL_COMPLETION);
    // A read that is not a Next starts again at the first frame, so the codec registered just now
    // gets the frame that was delivered raw before.
    EXPECT_TRUE(Collect(id, false, st) == want);
    EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    // The bytes are dropped; what counts is the status behind the last frame.
    Collect(id, true, st);
    EXPECT_EQ(st, MC_NO_MORE_VALUES); // one frame only
    ASSERT_EQ(MC_Free_File(&id), MC_NORMAL_COMPLETION);
  }
}

// Covers both directions: compressed sources copied to native syntaxes, and a native source copied
// to compressed ones. All samples hold the same image, so one set of reference pixels serves every
// case.
TEST(DicomToolkit, DuplicatesChangeTheTransferSyntaxAndKeepThePixels) {
  const std::string dir = VELM_PUBLIC_SAMPLES;
  if (access((dir + "MR_small.dcm").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the public DICOM test files are not installed";
  auto native = [&](int id) {
    std::string out;
    EXPECT_EQ(MC_Get_Value_To_Function(id, 0x7FE00010, &out, TakeBytes), MC_NORMAL_COMPLETION);
    return out;
  };
  int plain = OpenPath(dir + "MR_small.dcm");
  // The duplicate and transfer syntax calls work on messages, so the file object is converted
  // first. Its identifier stays the same, but from now on it has to be freed with MC_Free_Message.
  ASSERT_EQ(MC_File_To_Message(plain), MC_NORMAL_COMPLETION);
  const std::string want = native(plain);
  struct Case {
    const char *file;
    TRANSFER_SYNTAX target;
    MC_CodecCallback compressor, decompressor;
  };
  const Case cases[] = {
      {"MR_small_RLE.dcm", EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr},
      {"MR_small_jp2klossless.dcm", IMPLICIT_LITTLE_ENDIAN, nullptr, nullptr},
      {"MR_small.dcm", RLE, MC_RLE_Compressor, MC_RLE_Decompressor},
      {"MR_small.dcm", JPEG_LOSSLESS_HIER_14, MC_Standard_Compressor, MC_Standard_Decompressor},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.target));
    int src = OpenPath(dir + c.file);
    ASSERT_EQ(MC_File_To_Message(src), MC_NORMAL_COMPLETION);
    int copy = -1;
    // In the first two cases no codec is passed although the source is compressed: decoding to a
    // native syntax has to work without one.
    ASSERT_EQ(MC_Duplicate_Message(src, &copy, c.target, c.compressor, c.decompressor), MC_NORMAL_COMPLETION);
    TRANSFER_SYNTAX ts;
    ASSERT_EQ(MC_Get_Message_Transfer_Syntax(copy, &ts), MC_NORMAL_COMPLETION);
    EXPECT_EQ(ts, c.target);
    if (c.compressor) {
      MC_STATUS st;
      // No codec is registered on the copy here, so it has to carry the ones given to the
      // duplicate call for its frames to come back as pixels.
      EXPECT_TRUE(Collect(copy, false, st) == want); // (no dump of the pixels on failure)
      EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    } else
      EXPECT_TRUE(native(copy) == want);
    char uid[65];
    EXPECT_EQ(MC_Get_Value_To_String(copy, 0x00080018, 65, uid), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Free_Message(&copy), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Free_Message(&src), MC_NORMAL_COMPLETION);
  }
  int copy = -1;
  // Going to a compressed syntax needs a compressor, unlike the decoding cases above.
  EXPECT_EQ(MC_Duplicate_Message(plain, &copy, RLE, nullptr, nullptr), MC_CANNOT_COMPLY);
  const std::string listing = Scratch("list.txt");
  ASSERT_EQ(MC_List_File(plain, listing.c_str()), MC_NORMAL_COMPLETION);
  FILE *f = fopen(listing.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[4096];
  std::string all;
  while (fgets(line, sizeof line, f))
    all += line;
  fclose(f);
  EXPECT_NE(all.find("(0010,0020) LO [4MR1]"), std::string::npos);
  char keyword[64];
  ASSERT_EQ(MC_Get_Tag_Keyword(0x00100020, keyword, 64), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(keyword), "PatientID");
  EXPECT_EQ(MC_Free_Message(&plain), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Open_Object_Count(), 0);
}

TEST(DicomToolkit, FramesWrittenThroughTheCodecReadBackTheSame) {
  const std::string dir = VELM_PUBLIC_SAMPLES;
  if (access((dir + "MR_small.dcm").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the public DICOM test files are not installed";
  struct Case {
    TRANSFER_SYNTAX ts;
    MC_CodecCallback compressor, decompressor;
  };
  for (const Case &c : {Case{RLE, MC_RLE_Compressor, MC_RLE_Decompressor},
                        Case{JPEG_LOSSLESS_HIER_14, MC_Standard_Compressor, MC_Standard_Decompressor}}) {
    SCOPED_TRACE(c.ts);
    int id = OpenPath(dir + "MR_small.dcm");
    std::string pixels;
    ASSERT_EQ(MC_Get_Value_To_Function(id, 0x7FE00010, &pixels, TakeBytes), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_File_To_Message(id), MC_NORMAL_COMPLETION);
    // The syntax has to be compressed before frames are added, since it decides whether the pixel
    // data is encapsulated at all.
    ASSERT_EQ(MC_Set_Message_Transfer_Syntax(id, c.ts), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Close_Encapsulated_Value(id, 0x7FE00010), MC_INVALID_CALL_STATE); // nothing written yet
    ASSERT_EQ(MC_Register_Compression_Callbacks(id, c.compressor, c.decompressor), MC_NORMAL_COMPLETION);
    // Takes uncompressed pixels and lets the registered compressor produce the stored frame. The
    // close call then ends the value; until that has happened the frames are not ready to be read.
    ASSERT_EQ(MC_Set_Encapsulated_Value_From_Function(id, 0x7FE00010, &pixels, GiveBytes),
              MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Close_Encapsulated_Value(id, 0x7FE00010), MC_NORMAL_COMPLETION);
    MC_STATUS st;
    EXPECT_TRUE(Collect(id, false, st) == pixels);
    EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    // written as a file and read again: the same syntax and pixels
    const std::string path = Scratch("enc.dcm");
    ASSERT_EQ(MC_Message_To_File(id, path.c_str()), MC_NORMAL_COMPLETION);
    char uid[65];
    ASSERT_EQ(MC_Get_Transfer_Syntax_From_Enum(c.ts, uid, 65), MC_NORMAL_COMPLETION);
    // Names the syntax in the file meta information, which is where a reader learns how the pixel
    // data is encoded.
    ASSERT_EQ(MC_Set_Value_From_String(id, 0x00020010, uid), MC_NORMAL_COMPLETION);
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // A short write, for example on a full disk, is turned into a refusal, so the write call fails
    // instead of leaving a truncated file behind a good status.
    auto write = [](char *, void *user, int size, void *data, int, int) -> MC_STATUS {
      return fwrite(data, 1, size_t(size), static_cast<FILE *>(user)) == size_t(size) ? MC_NORMAL_COMPLETION
                                                                                      : MC_CANNOT_COMPLY;
    };
    ASSERT_EQ(MC_Write_File(id, 0, out, write), MC_NORMAL_COMPLETION);
    fclose(out);
    int back = OpenPath(path);
    // Codecs belong to an object and are not stored in the file, so the object read back needs its
    // own registration.
    ASSERT_EQ(MC_Register_Compression_Callbacks(back, c.compressor, c.decompressor), MC_NORMAL_COMPLETION);
    EXPECT_TRUE(Collect(back, false, st) == pixels);
    EXPECT_EQ(MC_Free_File(&back), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Free_File(&id), MC_NORMAL_COMPLETION);
  }
}

TEST(DicomToolkit, OddSizedRleFramesDecodeExactly) {
  // a segment of odd length is padded in its item; the pad is no pixel
  struct Case {
    int rows, columns, samples, bits;
  };
  // The segments hold 9 bytes in the first case, 9 for each of three colours in the second, and 15
  // for each byte half of the 16-bit samples in the third. All are odd, while the whole frame is
  // 9, 27 and 30 bytes.
  for (const Case &c : {Case{3, 3, 1, 8}, Case{3, 3, 3, 8}, Case{3, 5, 1, 16}}) {
    SCOPED_TRACE(std::to_string(c.samples) + " x " + std::to_string(c.bits) + " bits");
    int id = ImageMessage(c.rows, c.columns, c.samples, c.bits);
    std::string want(size_t(c.rows * c.columns * c.samples * c.bits / 8), '\0');
    // The largest frame ends at 10 + 7 * 29 = 213, below 256, so no two bytes of a frame are equal
    // and a lost or shifted one shows.
    for (size_t k = 0; k < want.size(); ++k)
      want[k] = char(10 + 7 * k);
    // Native pixel data needs an even length: 9 bytes are stored as 10, while 30 stay 30. The
    // decoded frame is compared with the unpadded pixels.
    std::string stored = want + std::string(want.size() % 2, '\0');
    ASSERT_EQ(MC_Set_Value_From_Function(id, 0x7FE00010, &stored, GiveBytes), MC_NORMAL_COMPLETION);
    int copy = -1;
    ASSERT_EQ(MC_Duplicate_Message(id, &copy, RLE, MC_RLE_Compressor, MC_RLE_Decompressor),
              MC_NORMAL_COMPLETION);
    MC_STATUS st;
    EXPECT_EQ(Collect(copy, false, st), want);
    EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    // a frame written through the codec: an even item whose header names every segment
    ASSERT_EQ(MC_Set_Encapsulated_Value_From_Function(copy, 0x7FE00010, &want, GiveBytes),
              MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Close_Encapsulated_Value(copy, 0x7FE00010), MC_NORMAL_COMPLETION);
    EXPECT_EQ(Collect(copy, false, st), want);
    EXPECT_EQ(st, MC_NORMAL_COMPLETION);
    // Null callbacks take the codec away again, so the next read returns the item as stored and
    // its header can be inspected.
    ASSERT_EQ(MC_Register_Compression_Callbacks(copy, nullptr, nullptr), MC_NORMAL_COMPLETION);
    const std::string item = Collect(copy, false, st);
    // An RLE frame opens with sixteen 32-bit little endian words, the segment count and up to
    // fifteen offsets: 64 bytes that have to be there before single ones are looked at.
    ASSERT_GE(item.size(), 64u);
    EXPECT_EQ(item.size() % 2, 0u);
    // One segment per byte of a pixel: 1 for grey with 8 bits, 3 for RGB, 2 for grey with 16 bits.
    // The numbers are small, so the lowest byte of each word is enough.
    EXPECT_EQ(uint8_t(item[0]), unsigned(c.samples * c.bits / 8)); // segments
    EXPECT_EQ(uint8_t(item[4]), 64u);                              // the first after the header
    EXPECT_EQ(MC_Free_Message(&copy), MC_NORMAL_COMPLETION);
    EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
  }
}

// A copy decodes compressed pixel data: dimensions whose decoded size passes
// the limit (some wrapping a 32-bit product) are refused before anything is
// decoded or allocated for them.
TEST(DicomToolkit, DuplicatesRefuseCompressedImagesPastTheDecodedLimit) {
  struct Case {
    int rows, columns, samples, bits, frames;
  };
  // Each case passes the limit in another way. 46341 is the smallest side whose square exceeds 2
  // GiB: 46340 squared is 2147395600, 46341 squared is 2147488281, and the boundary is 2147483648.
  // In the last case a frame is only 2 MiB, and it is the number of frames that makes the total
  // too large.
  const Case cases[] = {
      {65535, 65535, 3, 16, 2}, // 51 GB, wraps in 32 bits
      {32768, 32768, 1, 16, 2}, // exactly 4 GiB: 0 in 32 bits
      {46341, 46341, 1, 8, 1},  // just past 2 GiB in one frame
      {1024, 1024, 1, 16, 2000000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns) + " x " +
                 std::to_string(c.frames));
    int id = ImageMessage(c.rows, c.columns, c.samples, c.bits);
    ASSERT_EQ(MC_Set_Value_From_Int(id, 0x00280008, c.frames), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Set_Message_Transfer_Syntax(id, RLE), MC_NORMAL_COMPLETION);
    // a small RLE frame (one segment of one literal run) stands for every frame
    std::string frame(64, '\0');
    // The header says one segment that starts at byte 64, directly behind the header. The control
    // byte 1 then means two literal bytes, and a zero pads the frame to 68 bytes. No codec is
    // registered, so the frame is stored as given.
    frame[0] = 1;
    frame[4] = 64;
    frame += std::string("\x01\x07\x07", 3) + '\0';
    ASSERT_EQ(MC_Set_Encapsulated_Value_From_Function(id, 0x7FE00010, &frame, GiveBytes),
              MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Close_Encapsulated_Value(id, 0x7FE00010), MC_NORMAL_COMPLETION);
    int copy = -1;
    EXPECT_EQ(MC_Duplicate_Message(id, &copy, EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr), MC_PARSE_ERROR);
    // A refused copy must not leave an identifier behind, since the caller would have nothing to
    // free.
    EXPECT_EQ(copy, -1);
    EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
  }
}

// Run-length frames whose header does not fit their data are refused before
// DCMTK's decoder follows the header (it read far past the fragment for the
// first case), by the frame read and by a copy that decodes.
TEST(DicomToolkit, RleFramesWhoseHeaderDoesNotFitAreRefused) {
  // Writes the words in little endian order and leaves the others zero: 0x05000050 as third word
  // becomes the bytes 50 00 00 05 at positions 8 to 11. The header has room for sixteen words.
  auto header = [](std::initializer_list<uint32_t> words) {
    std::string h(64, '\0');
    size_t k = 0;
    for (uint32_t w : words) {
      for (int b = 0; b < 4; ++b)
        h[4 * k + size_t(b)] = char(w >> (8 * b) & 0xFF);
      ++k;
    }
    return h;
  };
  // two segments (16 bits) of 64 samples: each a literal run of 64 bytes
  const std::string segment = std::string(1, char(63)) + std::string(64, '\x07');
  // The first case is the control: it has to decode, which shows that the others are refused for
  // their headers and not for the way the frame is put together. The count word can be 15 at most,
  // since that is how many offsets fit behind it.
  const struct {
    const char *name;
    std::string frame;
    bool fits;
  } cases[] = {
      {"fits", header({2, 64, 64 + 65}) + segment + segment + '\0', true},
      {"second segment far past the end", header({2, 64, 0x05000050}) + segment + segment, false},
      {"first segment not at 64", header({2, 60, 64 + 65}) + segment + segment, false},
      {"offsets falling", header({2, 64 + 65, 64}) + segment + segment, false},
      {"no segments", header({0}) + segment, false},
      {"sixteen segments", header({16, 64}) + segment, false},
      {"shorter than its header", std::string(40, '\x01'), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int id = ImageMessage(8, 8, 1, 16);
    ASSERT_EQ(MC_Set_Message_Transfer_Syntax(id, RLE), MC_NORMAL_COMPLETION);
    // The supply callback takes a string it may modify, and the case table is const.
    std::string frame = c.frame;
    ASSERT_EQ(MC_Set_Encapsulated_Value_From_Function(id, 0x7FE00010, &frame, GiveBytes),
              MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Close_Encapsulated_Value(id, 0x7FE00010), MC_NORMAL_COMPLETION);
    int copy = -1;
    EXPECT_EQ(MC_Duplicate_Message(id, &copy, EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr),
              c.fits ? MC_NORMAL_COMPLETION : MC_PARSE_ERROR);
    if (copy >= 0) {
      EXPECT_EQ(MC_Free_Message(&copy), MC_NORMAL_COMPLETION);
    }
    // Registered only now, so the copy above had to decode without callbacks on the source, and
    // the read below goes through them. Both ways have to come to the same verdict.
    ASSERT_EQ(MC_Register_Compression_Callbacks(id, MC_RLE_Compressor, MC_RLE_Decompressor),
              MC_NORMAL_COMPLETION);
    MC_STATUS st;
    const std::string decoded = Collect(id, false, st);
    EXPECT_EQ(st, c.fits ? MC_NORMAL_COMPLETION : MC_PARSE_ERROR);
    // 8 by 8 samples of two bytes are 128. A refused frame hands out nothing, not even the part
    // that could be decoded.
    EXPECT_EQ(decoded.size(), c.fits ? 128u : 0u);
    EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
  }
}

// JPEG frames on whose marker walk DCMTK's decoders meet a TMP marker (FF 01)
// are refused before those decoders walk them for the sample precision: they
// never stepped over it, and the frame read hung. Refused by the frame read
// and by a copy that decodes.
TEST(DicomToolkit, JpegFramesWithAMarkerTheDecodersStopAtAreRefused) {
  // The length is given because the segment contains zero bytes, at which a plain C string would
  // end. Its own length field says 16 and counts itself but not the two marker bytes, which makes
  // 18.
  const std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // Filler without any FF byte, so it adds no further marker to the walk.
  const std::string rest(64, '\x11');
  // Each frame hides the marker behind something else that a walk has to step over properly: a
  // segment with a length field, fill bytes, or markers without a length. A check that looks only
  // right behind the start of image would miss all but the first.
  const struct {
    const char *name;
    std::string frame;
  } cases[] = {
      {"right behind the start of image", std::string("\xFF\xD8\xFF\x01", 4) + rest},
      {"behind an application segment",
       std::string("\xFF\xD8", 2) + app0 + std::string("\xFF\x01\x03\xDB", 4) + rest},
      {"behind fill bytes and a restart marker", std::string("\xFF\xD8\xFF\xFF\xFF\xD0\xFF\x01", 8) + rest},
      {"behind a reserved marker", std::string("\xFF\xD8\xFF\x30\xFF\x01", 6) + rest},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int id = ImageMessage(8, 8, 1, 8);
    ASSERT_EQ(MC_Set_Message_Transfer_Syntax(id, JPEG_BASELINE), MC_NORMAL_COMPLETION);
    std::string frame = c.frame;
    ASSERT_EQ(MC_Set_Encapsulated_Value_From_Function(id, 0x7FE00010, &frame, GiveBytes),
              MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Close_Encapsulated_Value(id, 0x7FE00010), MC_NORMAL_COMPLETION);
    int copy = -1;
    EXPECT_EQ(MC_Duplicate_Message(id, &copy, EXPLICIT_LITTLE_ENDIAN, nullptr, nullptr), MC_PARSE_ERROR);
    EXPECT_EQ(copy, -1);
    ASSERT_EQ(MC_Register_Compression_Callbacks(id, MC_Standard_Compressor, MC_Standard_Decompressor),
              MC_NORMAL_COMPLETION);
    MC_STATUS st;
    EXPECT_EQ(Collect(id, false, st), "");
    EXPECT_EQ(st, MC_PARSE_ERROR);
    EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
  }
}

TEST(DicomToolkit, ReadsFollowEveryChange) {
  // reads remember what they found about an attribute; every change is seen
  int id = Message();
  const unsigned long kType = 0x00080008, kID = 0x00100020, kThickness = 0x00180050;
  ASSERT_EQ(MC_Set_Value_From_String(id, kType, "ORIGINAL"), MC_NORMAL_COMPLETION);
  MC_VR vr;
  int count = 0;
  unsigned long length = 0;
  char text[32];
  ASSERT_EQ(MC_Get_Attribute_Info(id, kType, &vr, &count), MC_NORMAL_COMPLETION);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(MC_Get_Value_Length(id, kType, 1, &length), MC_NORMAL_COMPLETION);
  EXPECT_EQ(length, 8u);
  // The attribute is not there yet. That miss must not be remembered, because the same read has to
  // succeed once the value is set below.
  EXPECT_EQ(MC_Get_Value_To_String(id, kID, 32, text), MC_INVALID_TAG);
  // A plain set replaces what was there, and the Next set after it appends. The earlier answers,
  // count 1 and length 8, are out of date from here on.
  ASSERT_EQ(MC_Set_Value_From_String(id, kType, "DERIVED"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Set_Next_Value_From_String(id, kType, "PRIMARY"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Get_Value_Count(id, kType, &count), MC_NORMAL_COMPLETION);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(MC_Get_Value_To_String(id, kType, 32, text), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(text), "DERIVED");
  ASSERT_EQ(MC_Get_Next_Value_To_String(id, kType, 32, text), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(text), "PRIMARY");
  ASSERT_EQ(MC_Set_Value_From_String(id, kID, "P1"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Get_Value_To_String(id, kID, 32, text), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(text), "P1");
  double d = 0;
  ASSERT_EQ(MC_Set_Value_From_String(id, kThickness, "1.5"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Get_Value_To_Double(id, kThickness, &d), MC_NORMAL_COMPLETION);
  EXPECT_EQ(d, 1.5);
  ASSERT_EQ(MC_Set_Value_From_Double(id, kThickness, 2.5), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Get_Value_To_Double(id, kThickness, &d), MC_NORMAL_COMPLETION);
  EXPECT_EQ(d, 2.5);
  ASSERT_EQ(MC_Set_Value_To_NULL(id, kType), MC_NORMAL_COMPLETION);
  // An attribute set to null is still present, only without values, so its status differs from the
  // MC_INVALID_TAG of the deleted attribute below.
  EXPECT_EQ(MC_Get_Value_Count(id, kType, &count), MC_EMPTY_VALUE);
  ASSERT_EQ(MC_Delete_Attribute(id, kID), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Get_Value_To_String(id, kID, 32, text), MC_INVALID_TAG);
  EXPECT_EQ(MC_Free_Message(&id), MC_NORMAL_COMPLETION);
}

TEST(DicomToolkit, ReadCallbackMayFillTheOfferedPlace) {
  // a long value, written to memory and read back through a callback that
  // puts its pieces straight where the toolkit offers
  int id = Message();
  ASSERT_EQ(MC_Set_Value_From_String(id, 0x00080016, "1.2.840.10008.5.1.4.1.1.104.1"), MC_NORMAL_COMPLETION);
  // Far longer than the 16384 bytes of one piece, so the value spans several callback calls. The
  // pattern repeats after 251 bytes, which does not divide the piece size, so swapped or repeated
  // pieces would not match.
  std::string value(100001, 0);
  for (size_t i = 0; i < value.size(); ++i)
    value[i] = char(i * 7 % 251);
  value.pop_back(); // even length
  struct Piece {
    const std::string *bytes;
  } piece{&value};
  auto supply = [](int, unsigned long, int, void *user, int *size, void **data, int *last) -> MC_STATUS {
    const std::string &b = *static_cast<Piece *>(user)->bytes;
    *data = const_cast<char *>(b.data());
    *size = int(b.size());
    *last = 1;
    return MC_NORMAL_COMPLETION;
  };
  const unsigned long kDocument = 0x00420011;
  ASSERT_EQ(MC_Set_Value_From_Function(id, kDocument, &piece, supply), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Message_To_File(id, Scratch("long.dcm").c_str()), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Set_Value_From_String(id, 0x00020010, "1.2.840.10008.1.2.1"), MC_NORMAL_COMPLETION);
  std::string file;
  auto store = [](char *, void *user, int size, void *data, int, int) -> MC_STATUS {
    static_cast<std::string *>(user)->append(static_cast<char *>(data), size_t(size));
    return MC_NORMAL_COMPLETION;
  };
  ASSERT_EQ(MC_Write_File(id, 0, &file, store), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Free_File(&id), MC_NORMAL_COMPLETION);

  struct Src {
    const std::string *bytes;
    size_t pos = 0;
    int inPlace = 0;
    char own[16384];
  } src;
  src.bytes = &file;
  // On entry the data and size arguments can describe a place the toolkit offers. It is used if a
  // full piece fits, otherwise the callback's own buffer is; either way both arguments are set to
  // what was really filled. The piece never exceeds the own buffer, so both targets are large
  // enough.
  auto read = [](char *, void *user, int, int *size, void **data, int *last) -> MC_STATUS {
    auto *s = static_cast<Src *>(user);
    char *into = s->own;
    if (*data && *size >= int(sizeof s->own)) {
      into = static_cast<char *>(*data);
      ++s->inPlace;
    }
    const size_t n = std::min(sizeof s->own, s->bytes->size() - s->pos);
    memcpy(into, s->bytes->data() + s->pos, n);
    s->pos += n;
    *data = into;
    *size = int(n);
    *last = s->pos >= s->bytes->size();
    return MC_NORMAL_COMPLETION;
  };
  int back = -1;
  ASSERT_EQ(MC_Create_Empty_File(&back, "long.dcm"), MC_NORMAL_COMPLETION);
  ASSERT_EQ(MC_Open_File(0, back, &src, read), MC_NORMAL_COMPLETION);
  // Without this the test would also pass if no place had ever been offered, and the path it is
  // about would go unchecked.
  EXPECT_GT(src.inPlace, 0);
  std::string got;
  ASSERT_EQ(MC_Get_Value_To_Function(back, kDocument, &got, TakeBytes), MC_NORMAL_COMPLETION);
  EXPECT_TRUE(got == value);
  char uid[65];
  ASSERT_EQ(MC_Get_Value_To_String(back, 0x00080016, 65, uid), MC_NORMAL_COMPLETION);
  EXPECT_EQ(std::string(uid), "1.2.840.10008.5.1.4.1.1.104.1");
  EXPECT_EQ(MC_Free_File(&back), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Open_Object_Count(), 0);
}

namespace {

// The tags of a nested structure: the message holds kOuterSeq, whose item holds kSeries and
// kInnerSeq, whose item in turn holds kSop.
constexpr unsigned long kOuterSeq = 0x00081115, kSeries = 0x0020000E, kInnerSeq = 0x00081199,
                        kSop = 0x00081155;

// The caller owns the item; in these tests it is passed on to PutItem, which frees it.
int ItemWith(unsigned long tag, const char *text) {
  int item = -1;
  EXPECT_EQ(MC_Open_Item(&item, "ITEM"), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Set_Value_From_String(item, tag, text), MC_NORMAL_COMPLETION);
  return item;
}

// Puts an item of ours into a sequence, which keeps a copy of it.
void PutItem(int id, unsigned long sequence, int item) {
  // The integer value of a sequence attribute is an item identifier. As the sequence keeps a copy,
  // ours is freed right away, and the caller's number is dead after this function.
  EXPECT_EQ(MC_Set_Value_From_Int(id, sequence, item), MC_NORMAL_COMPLETION);
  EXPECT_EQ(MC_Free_Item(&item), MC_NORMAL_COMPLETION);
}

} // namespace

TEST(DicomToolkit, ItemIdentifiersGoWithTheStorageOfTheirItems) {
  // the identifiers that reads hand out for sequence items name items the
  // sequence owns: whatever frees them frees their identifiers too
  struct Case {
    const char *what;
    // Says whether the outer item is freed too. Deleting the inner sequence inside it leaves the
    // outer one valid.
    bool outerGoes;
    const char *seriesAfter; // of the sequence's first item afterwards, if one
    // Gets the message identifier by reference because one case frees the message, and that call
    // needs the address of the variable.
    void (*drop)(int &id, int outer);
  };
  // In "replaced by its own item" the source belongs to the very sequence being replaced. Its
  // content has to survive until it is copied, so the series still reads 1.2 afterwards, under a
  // new identifier.
  const Case cases[] = {
      {"deleted sequence", true, nullptr,
       [](int &id, int) { EXPECT_EQ(MC_Delete_Attribute(id, kOuterSeq), 1); }},
      {"emptied sequence", true, nullptr,
       [](int &id, int) { EXPECT_EQ(MC_Set_Value_To_NULL(id, kOuterSeq), 1); }},
      {"replaced sequence", true, "2", [](int &id, int) { PutItem(id, kOuterSeq, ItemWith(kSeries, "2")); }},
      {"replaced by its own item", true, "1.2",
       [](int &id, int outer) { EXPECT_EQ(MC_Set_Value_From_Int(id, kOuterSeq, outer), 1); }},
      {"deleted in the parent item", false, "1.2",
       [](int &, int outer) { EXPECT_EQ(MC_Delete_Attribute(outer, kInnerSeq), 1); }},
      {"data set read again", true, nullptr,
       [](int &id, int) {
         // One element in explicit VR little endian: tag (0010,0010), PN, length 2, "AB". It
         // contains no sequence, so the old one has to disappear with its items. The array is
         // static so that the inner lambda can reach it without a capture.
         static const char set[] = {0x10, 0, 0x10, 0, 'P', 'N', 2, 0, 'A', 'B'};
         auto pull = [](int, void *, int, int *size, void **data, int *last) -> MC_STATUS {
           *data = const_cast<char *>(set);
           *size = int(sizeof set);
           *last = 1;
           return MC_NORMAL_COMPLETION;
         };
         EXPECT_EQ(MC_Stream_To_Message(id, 0, 0xFFFFFFFF, EXPLICIT_LITTLE_ENDIAN, nullptr, pull), 1);
       }},
      {"freed message", true, nullptr, [](int &id, int) { EXPECT_EQ(MC_Free_Message(&id), 1); }},
  };
  // The checks compare with this count, not with zero, so objects that are already open do not
  // disturb them.
  const int before = MC_Open_Object_Count();
  for (const Case &c : cases) {
    int id = Message(), outer = -1, inner = -1;
    int item = ItemWith(kSeries, "1.2");
    // Built from the inside out: a sequence copies its item, so whatever is added to the item
    // afterwards would not reach the message.
    PutItem(item, kInnerSeq, ItemWith(kSop, "1.2.3"));
    PutItem(id, kOuterSeq, item);
    ASSERT_EQ(MC_Get_Value_To_Int(id, kOuterSeq, &outer), MC_NORMAL_COMPLETION);
    ASSERT_EQ(MC_Get_Value_To_Int(outer, kInnerSeq, &inner), MC_NORMAL_COMPLETION);
    c.drop(id, outer);
    char text[16];
    // When the outer item stays, the inner identifier is simply checked twice. A stale identifier
    // has to be refused for reading and for freeing alike.
    for (int gone : {inner, c.outerGoes ? outer : inner}) {
      EXPECT_EQ(MC_Get_Value_To_String(gone, kSop, 16, text), MC_INVALID_OBJECT_ID) << c.what;
      EXPECT_EQ(MC_Free_Item(&gone), MC_INVALID_OBJECT_ID) << c.what;
    }
    if (c.seriesAfter) {
      ASSERT_EQ(MC_Get_Value_To_Int(id, kOuterSeq, &outer), MC_NORMAL_COMPLETION) << c.what;
      ASSERT_EQ(MC_Get_Value_To_String(outer, kSeries, 16, text), MC_NORMAL_COMPLETION) << c.what;
      EXPECT_EQ(std::string(text), c.seriesAfter) << c.what;
    }
    MC_Free_Message(&id);
    // Identifiers handed out by reads count as open objects, so one that outlives its item would
    // show up here.
    EXPECT_EQ(MC_Open_Object_Count(), before) << c.what;
  }
}

// Texts are split and trimmed by the layer itself for the common kinds; each
// value, the count and the statuses stay what DCMTK's own reading gives, on
// the padding, empty values and separators that trip a hand-made split.
TEST(DicomToolkit, TextValuesReadAsDcmtkReadsThem) {
  const DcmTagKey tags[] = {
      DCM_RetrieveAETitle,       // AE
      DCM_ImageType,             // CS
      DCM_ImagePositionPatient,  // DS
      DCM_ReferencedFrameNumber, // IS
      DCM_StudyDescription,      // LO
      DCM_PatientName,           // PN
      DCM_StudyID,               // SH
      DCM_StudyDate,             // DA
      DCM_StudyTime,             // TM
      DCM_AcquisitionDateTime,   // DT
      DCM_StudyInstanceUID,      // UI
      DCM_PatientAge,            // AS, left to DCMTK
      DCM_ImageComments,         // LT, left to DCMTK
  };
  // The values with zero bytes give their length explicitly, since a plain literal would end at
  // the first zero.
  const std::string values[] = {" ",
                                "A",
                                " A ",
                                "  A  B  ",
                                "A\\B",
                                " A \\ B ",
                                "\\",
                                "A\\",
                                "\\B",
                                "  \\  ",
                                "A\\\\B",
                                "1.5\\-2 ",
                                " \\x\\ ",
                                "ab ",
                                "  ",
                                "a\\ \\b",
                                "A  ",
                                "1.2.3",
                                "1.2.3 \\4 ",
                                std::string("1.2\0\\3", 6),
                                std::string("\0\\1", 3),
                                std::string("x\0", 2)};
  const std::string path = Scratch("texts.dcm");
  for (const std::string &value : values) {
    SCOPED_TRACE(testing::Message() << "value \"" << value << "\" (" << value.size() << " bytes)");
    {
      // The file is written by DCMTK alone and then opened twice, once by DCMTK for the expected
      // values and once through the toolkit layer. Both sides thus start from the same stored
      // bytes, padding to even length included.
      DcmFileFormat out;
      DcmDataset *ds = out.getDataset();
      ASSERT_TRUE(ds->putAndInsertString(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.4").good());
      ASSERT_TRUE(ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4").good());
      for (const DcmTagKey &tag : tags)
        ASSERT_TRUE(ds->putAndInsertOFStringArray(tag, OFString(value.data(), value.size())).good());
      ASSERT_TRUE(out.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    }
    DcmFileFormat in;
    ASSERT_TRUE(in.loadFile(path.c_str()).good());
    int id = OpenPath(path);
    ASSERT_GE(id, 0);
    for (const DcmTagKey &key : tags) {
      SCOPED_TRACE(DcmTag(key).getVRName());
      // Packs group and element into one number: (0008,0008) becomes 0x00080008.
      const unsigned long tag = (unsigned long)key.getGroup() << 16 | key.getElement();
      DcmElement *e = nullptr;
      ASSERT_TRUE(in.getDataset()->findAndGetElement(key, e).good());
      const unsigned long vm = e->getVM();
      int count = -1;
      const MC_STATUS counted = MC_Get_Value_Count(id, tag, &count);
      if (e->getLength() == 0 || vm == 0) {
        EXPECT_EQ(counted, MC_EMPTY_VALUE);
        continue;
      }
      ASSERT_EQ(counted, MC_NORMAL_COMPLETION);
      // In LT a backslash is ordinary text, so "A\B" is one value there but two in a CS attribute.
      // The whole string is then fetched instead of a single position.
      const bool single = e->ident() == EVR_LT;
      ASSERT_EQ(unsigned(count), single ? 1u : vm);
      for (int pos = 0; pos < count; ++pos) {
        OFString expected;
        ASSERT_TRUE((single ? e->getOFStringArray(expected) : e->getOFString(expected, pos, OFTrue)).good());
        char text[64] = {};
        // The first Next on an attribute delivers value 1, so this loop walks through the values
        // in order without a plain Get before it.
        const MC_STATUS st = MC_Get_Next_Value_To_String(id, tag, int(sizeof text), text);
        if (expected.empty()) {
          EXPECT_EQ(st, MC_NULL_VALUE) << "value " << pos;
        } else {
          ASSERT_EQ(st, MC_NORMAL_COMPLETION) << "value " << pos;
          // Both sides are compared as C strings, because the text buffer cannot show what follows
          // a zero byte.
          EXPECT_EQ(std::string(text), std::string(expected.c_str())) << "value " << pos;
        }
        unsigned long length = 0;
        // Positions count from 1 here and from 0 in DCMTK, hence the + 1. The length is compared
        // only when the call reports one, as null values come with another status.
        if (MC_Get_Value_Length(id, tag, pos + 1, &length) == MC_NORMAL_COMPLETION) {
          EXPECT_EQ(length, expected.size()) << "value " << pos;
        }
      }
    }
    EXPECT_EQ(MC_Free_File(&id), MC_NORMAL_COMPLETION);
  }
}
