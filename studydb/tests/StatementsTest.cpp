// The statement catalogue's binders: numbers read from texts, values bound in
// order, NULLs, cut texts and result columns by name.

#include "studydb/Statements.h"
#include "studydb/DicomDatabase.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include "platform/db/IBQuery.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace studydb_test;
namespace sql = studydb::sql;

namespace {

// Surrounding blanks are allowed, but trailing text rejects the whole value instead of yielding
// its leading number. 1e999 is too large for a double, and nan and inf, which the C library's
// parser accepts, count as no number.
TEST(StatementsTest, NumberReadsFiniteDecimalsOnly) {
  const struct {
    const char *text;
    std::optional<double> number;
  } cases[] = {{"12.5", 12.5},          {" 7 ", 7.0},          {"-0.25", -0.25},
               {"", std::nullopt},      {"abc", std::nullopt}, {"1.5 kg", std::nullopt},
               {"1e999", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
  for (const auto &c : cases)
    EXPECT_EQ(sql::Number(c.text), c.number) << '"' << c.text << '"';
}

// One row of parameters handed back by the engine, each value as text.
class StatementsBindTest : public ::testing::Test {
protected:
  void SetUp() override { fConn = studydb::DicomDatabase::Acquire(FreshDatabase()); }
  // Ends an open transaction before the lease is given up, as the fixture's members are destroyed
  // only after TearDown.
  void TearDown() override {
    if (fConn->Transaction().InTransaction())
      fConn->Transaction().Rollback();
  }
  // Starts a transaction only when none is running, so a test may ask for several statements
  // within one.
  plat::TIBQuery &Statement(const std::string &sql) {
    if (!fConn->Transaction().InTransaction())
      fConn->Transaction().StartTransaction();
    return fConn->Statement(sql);
  }
  // Tells a NULL from an empty text, which would otherwise both read as "".
  static std::string Read(plat::TIBQuery &q, int i) {
    return q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString();
  }
  studydb::DicomDatabase::Lease fConn;
};

TEST_F(StatementsBindTest, BindFillsTheParametersInOrder) {
  // The casts give each parameter a type, which the engine cannot work out for a bare question
  // mark in a select list.
  plat::TIBQuery &q = Statement("SELECT CAST(? AS INTEGER), CAST(? AS VARCHAR(20)), CAST(? AS VARCHAR(20)), "
                                "CAST(? AS BIGINT), CAST(? AS INTEGER) FROM RDB$DATABASE");
  const std::string text = "second";
  // Mixes a number, a string object, a literal, a filled optional and an empty one. The value 1 <<
  // 40 is 1099511627776, beyond 32 bits; the empty optional becomes NULL.
  sql::Bind(q, 7, text, "third", std::optional<int64_t>(int64_t(1) << 40), std::optional<int64_t>());
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(Read(q, 0), "7");
  EXPECT_EQ(Read(q, 1), "second");
  EXPECT_EQ(Read(q, 2), "third");
  EXPECT_EQ(Read(q, 3), "1099511627776");
  EXPECT_EQ(Read(q, 4), "<null>");
  q.Close();
}

TEST_F(StatementsBindTest, TextsAreCutAndEmptyOnesOrNonNumbersAreNull) {
  plat::TIBQuery &q = Statement("SELECT CAST(? AS VARCHAR(4)) AS A, CAST(? AS VARCHAR(4)) AS B, "
                                "CAST(? AS VARCHAR(4)) AS C, CAST(? AS DOUBLE PRECISION) AS D, "
                                "CAST(? AS DOUBLE PRECISION) AS E FROM RDB$DATABASE");
  // Seven characters for a column of four: the binder cuts the text to ABCD, where the engine
  // would raise an error for a text too long.
  sql::Text(q, 0, "ABCDEFG");
  sql::TextOrNull(q, 1, "");
  sql::TextOrNull(q, 2, "WXYZ12");
  sql::NumberOrNull(q, 3, "2.5");
  // "70kg" is no number by the rule tested above, so NULL is bound and not 70.
  sql::NumberOrNull(q, 4, "70kg");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(sql::Column(q, "A"), "ABCD");
  EXPECT_EQ(Read(q, 1), "<null>");
  EXPECT_EQ(sql::Column(q, "C"), "WXYZ");
  EXPECT_DOUBLE_EQ(q.Fields(3).AsDouble(), 2.5);
  EXPECT_EQ(Read(q, 4), "<null>");
  // A column the result lacks reads empty instead of raising.
  EXPECT_EQ(sql::Column(q, "NOSUCHCOLUMN"), "");
  q.Close();
}

} // namespace
