/*
 * Checks that GuardCsvForSpreadsheets puts an apostrophe before a field whose first character
 * could start a formula, unless the field is a plain number, and leaves the rest byte for byte.
 * One table of inputs and expected outputs drives the test, and whole texts are compared, so a
 * change to quotes, line ends or empty fields fails too.
 */
#include "presentation/spreadsheet_csv.h"

#include <gtest/gtest.h>

#include <string>

namespace drovik {
namespace {

TEST(GuardCsvForSpreadsheets, MakesFormulasTextAndKeepsNumbersAndEveryOtherByte)
{
    struct Case {
        const char* what;
        std::string csv;
        std::string saved;
    };
    // In a quoted field the apostrophe goes inside the opening quote, so the field keeps its
    // quoting.
    const Case cases[] = {
        {"a formula quoted for its comma and quotes",
         "file,name\r\nride.gpx,\"=HYPERLINK(\"\"http://x\"\",\"\"click\"\")\"\r\n",
         "file,name\r\nride.gpx,\"'=HYPERLINK(\"\"http://x\"\",\"\"click\"\")\"\r\n"},
        {"each active start, unquoted", "=1+2,+cmd,-x,@SUM(A1),\tTAB\n",
         "'=1+2,'+cmd,'-x,'@SUM(A1),'\tTAB\n"},
        {"a carriage return, which is quoted", "\"\rx\",b\n", "\"'\rx\",b\n"},
        {"numbers stay numbers", "-0.1,+5,-1e-05,-12.5E+3,46.125,-\n", "-0.1,+5,-1e-05,-12.5E+3,46.125,'-\n"},
        {"not quite numbers", "-1e,--1,-.,-1.2.3,- 1\n", "'-1e,'--1,'-.,'-1.2.3,'- 1\n"},
        {"starts elsewhere in the field", "a=b,x@y,\"a,=b\",1-2\n", "a=b,x@y,\"a,=b\",1-2\n"},
        {"empty fields and lines", ",,\n\n\"\",\"\"\"\"\n", ",,\n\n\"\",\"\"\"\"\n"},
        {"a file name of a path", "/tmp/=x.gpx,1\n@home.gpx,2", "/tmp/=x.gpx,1\n'@home.gpx,2"},
        {"bytes of no UTF-8", "caf\xe9,=\xff\n", "caf\xe9,'=\xff\n"},
        {"an unterminated quote", "a,\"=b", "a,\"'=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GuardCsvForSpreadsheets(c.csv), c.saved);
    }
}

} // namespace
} // namespace drovik
