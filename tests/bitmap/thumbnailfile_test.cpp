/*
 * Exercises ThumbnailFile, a file of fixed 30260-byte records, each holding a 254-byte name, a
 * type, a width, a height and a 100 x 100 image. The file is named by its path ending in "tl", or
 * derived from a document folder ending in "dc". Tests build files either directly from raw
 * records (withRecords) or through the API. They then read them back through a fresh object
 * (namesIn), which sees only what reached the disk, checking record order and that each image
 * stayed with its name. Separate tests kill edits in a child process, hold a competing flock, fake
 * huge sparse files and rotate images, each expecting the file to be the old one or the new one.
 */
#include "pelvane/ThumbnailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "bitmap_fixture.h"
#include "pelvane/TBitmapFile.h"
#include "support/without_waiting.h"

namespace bitmap_test {
namespace {

class ThumbnailFileTest : public BitmapTest {
 protected:
  // The record named `name` (one character) whose image is filled with it.
  static Tagthumbanilrec recordNamed(char name) {
    // Zero-initialised, so the name is one character followed by its terminator.
    Tagthumbanilrec record{};
    record.name[0] = name;
    record.imageType = static_cast<std::uint8_t>(name);
    record.width = 1;
    record.height = 1;
    // Every pixel's first byte (rgbtBlue) is the name, so a reader can tell whether an image still
    // belongs to its record.
    std::fill(std::begin(record.image), std::end(record.image), RGBTRIPLE{static_cast<std::uint8_t>(name), 0, 0});
    return record;
  }

  // A thumbnail file whose records are named by `names`, written directly.
  std::string withRecords(const std::string& names) {
    const std::string path = file("doctl");
    Bytes bytes;
    for (const char name : names) {
      const Tagthumbanilrec record = recordNamed(name);
      // The raw struct bytes are written as they are, which relies on sizeof record matching the
      // 30260-byte on-disk record.
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
      bytes.insert(bytes.end(), raw, raw + sizeof record);
    }
    writeBytes(path, bytes);
    return path;
  }

  // Returns "?" if the file does not open, and appends "!" after any name whose image's last pixel
  // does not carry that name.
  static std::string namesIn(const std::string& path) {
    ThumbnailFile thumbnails;
    std::string names;
    if (!thumbnails.Open(path.c_str())) return "?";
    for (std::int32_t i = 0; i < thumbnails.GetRecordCount(); ++i) {
      char name[254];
      // The 254-byte buffer holds the longest name plus its terminator.
      thumbnails.GetImageName(i, name);
      names += name;
      // Each record's image still belongs to it.
      if (thumbnails.GetImageData(i)[9999].rgbtBlue != static_cast<std::uint8_t>(name[0])) names += "!";
    }
    return names;
  }
};

// Open accepts only lengths that are whole multiples of 30260. A length one byte over still counts
// its one whole record but reports BAD_LENGTH. A missing file gives CANNOT_OPEN, a count of -1 and
// no message. A name not ending in "tl" opens, but shows an internal-error message.
TEST_F(ThumbnailFileTest, OpenAcceptsWholeRecordsOnly) {
  ThumbnailFile thumbnails;
  EXPECT_EQ(thumbnails.GetRecordLength(), 30260);
  struct Case {
    std::size_t length;
    int result;
    std::int32_t state;
    std::int32_t count;
  };
  for (const Case c : {Case{0, 1, ThumbnailFile::OPENED, 0}, Case{30261, 0, ThumbnailFile::BAD_LENGTH, 1},
                       Case{60520, 1, ThumbnailFile::OPENED, 2}}) {
    writeBytes(path("ptl"), Bytes(c.length));
    EXPECT_EQ(thumbnails.Open(file("ptl").c_str()), c.result) << c.length;
    EXPECT_EQ(thumbnails.GetErrorCode(), c.state) << c.length;
    EXPECT_EQ(thumbnails.GetRecordCount(), c.count) << c.length;
  }
  EXPECT_EQ(thumbnails.Open(file("missingtl").c_str()), 0);
  EXPECT_EQ(thumbnails.GetErrorCode(), ThumbnailFile::CANNOT_OPEN);
  EXPECT_EQ(thumbnails.GetRecordCount(), -1);
  EXPECT_TRUE(ui_->messages.empty());
  writeBytes(path("thumbs.dat"), Bytes());
  EXPECT_EQ(thumbnails.Open(file("thumbs.dat").c_str()), 1);  // a name not ending in "tl" is a caller error
  EXPECT_TRUE(ui_->showed("internal error in ThumbnailFile::Open 001"));
}

// A FIFO named as a thumbnail file or a page is refused without waiting.
TEST_F(ThumbnailFileTest, FifosAreNoFilesAndNothingWaitsOnThem) {
  // Opening a FIFO for reading would block until a writer appears; trueWithoutWaiting requires
  // each lambda to return true without hanging.
  ASSERT_EQ(::mkfifo(file("doctl").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(file("page.bmp").c_str(), 0600), 0);
  EXPECT_TRUE(trueWithoutWaiting([&] {
    ThumbnailFile thumbnails;
    return thumbnails.Open(file("doctl").c_str()) == 0 && thumbnails.GetErrorCode() == ThumbnailFile::CANNOT_OPEN;
  }));
  EXPECT_TRUE(trueWithoutWaiting([&] {
    TBitmapFile page;
    return page.Open(file("page.bmp").c_str()) == 0 && page.GetErrorCode() == TBitmapFile::ERR_OPEN;
  }));
}

// The "dc" suffix is matched regardless of case and replaced by "tl" in the same folder; any other
// ending gives NOT_DOC. CreateNewThumbnailFromDoc with a wrong ending still returns 1 but shows an
// internal-error message.
TEST_F(ThumbnailFileTest, DocumentFolderNamesTheThumbnailFile) {
  writeBytes(path("lettertl"), Bytes());
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.OpenFromDoc(file("letterDC").c_str()), 1);
  char name[512];
  thumbnails.GetThumbnailName(name);
  EXPECT_EQ(std::string(name), file("lettertl"));
  EXPECT_EQ(thumbnails.OpenFromDoc(file("letterdcx").c_str()), 0);
  EXPECT_EQ(thumbnails.GetErrorCode(), ThumbnailFile::NOT_DOC);

  EXPECT_EQ(thumbnails.CreateNewThumbnailFromDoc(file("memodc").c_str()), 1);
  EXPECT_TRUE(fs::exists(path("memotl")));
  EXPECT_TRUE(ui_->messages.empty());
  EXPECT_EQ(thumbnails.CreateNewThumbnailFromDoc(file("memoxy").c_str()), 1);
  EXPECT_TRUE(ui_->showed("internal error in ThumbnailFile::createnewthumbnailfromdoc"));
  EXPECT_TRUE(fs::exists(path("memotl")));
}

// RecordSwap(from, to) takes the record at from, puts it at to and shifts the records in between.
// With ABCD, 0 to 2 gives BCAD and 2 to 0 gives CABD. An index outside 0..3 returns 0 and leaves
// the file unchanged; 1 to 1 succeeds without changing anything.
TEST_F(ThumbnailFileTest, RecordSwapMovesOneRecordKeepingTheOthersInOrder) {
  struct Case {
    int from;
    int to;
    const char* result;
  };
  for (const Case c : {Case{0, 2, "BCAD"}, Case{2, 0, "CABD"}, Case{3, 0, "DABC"}, Case{0, 3, "BCDA"},
                       Case{1, 1, "ABCD"}, Case{0, 4, "ABCD"}, Case{-1, 0, "ABCD"}}) {
    const std::string path = withRecords("ABCD");
    ThumbnailFile thumbnails;
    ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
    EXPECT_EQ(thumbnails.RecordSwap(c.from, c.to), c.from >= 0 && c.to < 4 ? 1 : 0);
    EXPECT_EQ(namesIn(path), c.result) << c.from << " to " << c.to;
  }
  const std::string path = withRecords("ABCD");
  // The free function does the same swap, given only the path.
  DoThumbNailRecordSwap(path.c_str(), 0, 2);
  EXPECT_EQ(namesIn(path), "BCAD");
}

// Edits of the file killed at any moment leave it whole: the old records or the
// new ones.
TEST_F(ThumbnailFileTest, AKilledRecordMoveLeavesTheOldFileOrTheNewOne) {
  // Fifty records, so each edit runs long enough for a kill to land in the middle of it.
  const std::string all = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  struct Case {
    const char* what;
    std::function<int(ThumbnailFile&)> run;
    std::string after;
  };
  const Tagthumbanilrec added = recordNamed('z');
  // The renamed record keeps its image, which namesIn marks with "!".
  const std::string renamed = all.substr(0, 7) + "y!" + all.substr(8);
  // Swapping 0 to 49 moves 'a' to the end; renaming record 7 changes its name but not its image.
  const Case cases[] = {
      {"swap", [](ThumbnailFile& t) { return t.RecordSwap(0, 49); }, all.substr(1) + "a"},
      {"delete", [](ThumbnailFile& t) { return t.DeleteRecord(0); }, all.substr(1)},
      {"append", [&](ThumbnailFile& t) { return t.AppendRecord(&added); }, all + "z"},
      {"rename", [](ThumbnailFile& t) { return t.RenameRecord(7, "y"); }, renamed},
  };
  for (const Case& c : cases) {
    // Kills fall from 0 to 8.7 ms after the fork, spreading them across the edit.
    for (int delay = 0; delay < 30; ++delay) {
      const std::string path = withRecords(all);
      // The child opens the file and runs the edit; the parent kills it with SIGKILL after the
      // delay, whether or not the edit is finished.
      const pid_t child = ::fork();
      if (child == 0) {
        ThumbnailFile thumbnails;
        thumbnails.Open(path.c_str());
        ::_exit(c.run(thumbnails) == 1 ? 0 : 1);
      }
      ::usleep(static_cast<useconds_t>(300 * delay));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      const std::string names = namesIn(path);
      // Whatever the moment, a fresh reader must see all fifty old records or the finished edit.
      EXPECT_TRUE(names == all || names == c.after) << c.what << " killed after " << 300 * delay << " us: " << names;
    }
  }
}

// Every edit stopped by a file-size limit at any byte of its work (the limit's
// signal kills the process there) leaves the file whole, old or new, and it
// opens afterwards.
TEST_F(ThumbnailFileTest, AnEditStoppedAtAnyByteLeavesTheFileWhole) {
  // Each child runs with a file-size limit; a write past that limit raises SIGXFSZ, which kills
  // the child at that point in the edit.
  const Tagthumbanilrec added = recordNamed('Z');
  struct Case {
    const char* what;
    std::function<int(ThumbnailFile&)> run;
    std::string after;
  };
  const Case cases[] = {
      {"append", [&](ThumbnailFile& t) { return t.AppendRecord(&added); }, "ABCZ"},
      {"write", [&](ThumbnailFile& t) { return t.WriteRecord(1, &added); }, "AZC"},
      {"swap", [](ThumbnailFile& t) { return t.RecordSwap(2, 0); }, "CAB"},
      {"delete", [](ThumbnailFile& t) { return t.DeleteRecord(1); }, "AC"},
  };
  // Limits grow in steps of 4099 from 0 up to four records' worth (121040 bytes), so the stop
  // falls at many different places within a record.
  constexpr std::uint64_t kStep = 4099;  // a prime: the stops fall at every place within a record
  for (const Case& c : cases) {
    int stopped = 0;
    for (std::uint64_t limit = 0; limit < 4 * 30260; limit += kStep) {
      const std::string path = withRecords("ABC");
      const pid_t child = ::fork();
      if (child == 0) {
        // The limit is set in the child only, so the parent can still rebuild and read the file.
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ThumbnailFile thumbnails;
        thumbnails.Open(path.c_str());
        ::_exit(c.run(thumbnails) == 1 ? 0 : 1);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // Counts the runs the limit actually stopped; more than ten are required, so the check
      // proves something about interrupted edits rather than about edits that finished.
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ++stopped;
      const std::string names = namesIn(path);
      EXPECT_TRUE(names == "ABC" || names == c.after) << c.what << " stopped at " << limit << ": " << names;
    }
    EXPECT_GT(stopped, 10) << c.what;
  }
}

// Counts and offsets are 64-bit: a (sparse) file of more records than the bound,
// even one whose count is 5 above 2^32, is refused by every operation and left
// as it is; so is a file with a partial record, which is never grown further.
TEST_F(ThumbnailFileTest, FilesOfTooManyRecordsOrAPartialOneAreRefusedAndLeftAlone) {
  // Three lengths: one record beyond kMostRecords; 2^32 + 5 records, which would wrap to 5 in a
  // 32-bit count; and three records plus one stray byte.
  constexpr std::uint64_t kRecord = ThumbnailFile::kRecordLength;
  const std::uint64_t lengths[] = {
      (std::uint64_t{ThumbnailFile::kMostRecords} + 1) * kRecord,
      ((std::uint64_t{1} << 32) + 5) * kRecord,
      3 * kRecord + 1,
  };
  const Tagthumbanilrec added = recordNamed('Z');
  for (const std::uint64_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string path = file("bigtl");
    fs::rename(withRecords("ABC"), path);
    // truncate extends the file sparsely; EFBIG means the file system cannot hold a file that
    // long, so the case is skipped.
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
      EXPECT_EQ(errno, EFBIG);
      continue;  // this file system holds no file that long
    }
    ThumbnailFile thumbnails;
    // A successful open of a one-record file first gives the object a record buffer, so the later
    // search runs with one in place.
    ASSERT_EQ(thumbnails.Open(withRecords("A").c_str()), 1);  // a record buffer for the search
    EXPECT_EQ(thumbnails.Open(path.c_str()), 0);
    EXPECT_EQ(thumbnails.GetErrorCode(), ThumbnailFile::BAD_LENGTH);
    Tagthumbanilrec record{};
    EXPECT_EQ(thumbnails.GetRecord(0, &record), 0);
    EXPECT_EQ(thumbnails.AppendRecord(&added), 0);
    EXPECT_EQ(thumbnails.WriteRecord(0, &added), 0);
    EXPECT_EQ(thumbnails.RecordSwap(0, 2), 0);
    EXPECT_EQ(thumbnails.RenameRecord(0, "x"), 0);
    EXPECT_EQ(thumbnails.DeleteRecord(0), 0);
    // DeleteLastRecord returns 1, yet the file-size check below shows the file was not shortened.
    EXPECT_EQ(thumbnails.DeleteLastRecord(), 1);
    EXPECT_EQ(thumbnails.SearchByName("A"), -1);
    EXPECT_EQ(fs::file_size(path), length);
    std::ifstream in(path, std::ios::binary);
    // The first record's name byte is still 'A', so nothing was rewritten.
    EXPECT_EQ(in.get(), 'A');
    // The whole records of a file with a partial one are still counted.
    EXPECT_EQ(thumbnails.GetRecordCount(), length == 3 * kRecord + 1 ? 3 : -1);
  }
}

// Reading record 1's width caches it; WriteRecord must refresh that cache, so the next reads
// return 68 and 88. A type of 0x12345 comes back as 0x2345, keeping only its low 16 bits.
TEST_F(ThumbnailFileTest, RecordsKeepWhatWasWrittenAndTheCacheFollowsWrites) {
  const std::string path = withRecords("AB");
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
  std::vector<RGBTRIPLE> image(10000, RGBTRIPLE{1, 2, 3});
  EXPECT_EQ(thumbnails.GetImageWidth(1), 1);  // record 1 is now cached
  ASSERT_EQ(thumbnails.WriteRecord(1, "page7.bmp", 68, 88, image.data(), 0x12345), 1);
  EXPECT_EQ(thumbnails.GetImageWidth(1), 68);
  EXPECT_EQ(thumbnails.GetImageHeight(1), 88);
  EXPECT_EQ(thumbnails.GetImageType(1), 0x2345);
  Tagthumbanilrec record{};
  ASSERT_EQ(thumbnails.GetRecord(1, &record), 1);
  EXPECT_STREQ(record.name, "page7.bmp");
  // "page7.bmp" and its terminator fill 10 bytes; the rest of the 254-byte field must be zeros.
  EXPECT_TRUE(std::all_of(record.name + 10, record.name + 254, [](char ch) { return ch == 0; }));
  std::vector<RGBTRIPLE> copy(10000);
  ASSERT_EQ(thumbnails.CopyImageData(1, copy.data()), 1);
  EXPECT_EQ(std::memcmp(copy.data(), image.data(), 30000), 0);

  // Only existing records can be written; a name is cut to 253 characters.
  EXPECT_EQ(thumbnails.WriteRecord(2, &record), 0);
  EXPECT_EQ(thumbnails.GetRecord(-1, &record), 0);
  EXPECT_EQ(thumbnails.GetImageData(2), nullptr);
  const std::string longName(300, 'x');
  // 300 characters are cut to 253 plus the terminator.
  ASSERT_EQ(thumbnails.RenameRecord(0, longName.c_str()), 1);
  char name[254];
  ASSERT_EQ(thumbnails.GetImageName(0, name), 1);
  EXPECT_EQ(std::string(name), longName.substr(0, 253));
  EXPECT_EQ(thumbnails.GetRecordCount(), 2);
  // The rename wrote in place; the file still holds exactly two records.
  EXPECT_EQ(fs::file_size(path), 2u * 30260);
}

// The whole 254-byte name field is filled with 'n' and has no terminator; reading must stop at 253
// characters instead of running on.
TEST_F(ThumbnailFileTest, AStoredNameWithoutItsZeroIsReadWithinItsField) {
  const std::string path = withRecords("A");
  Bytes bytes = readBytes(path);
  std::fill_n(bytes.begin(), 254, 'n');
  writeBytes(path, bytes);
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
  char name[254];
  ASSERT_EQ(thumbnails.GetImageName(0, name), 1);
  EXPECT_EQ(std::string(name), std::string(253, 'n'));
}

// Deleting shifts later records down; index 2 of a two-record file fails. DeleteLastRecord removes
// records one at a time and still returns 1 on an empty file, leaving size 0.
TEST_F(ThumbnailFileTest, DeletionShiftsLaterRecordsDown) {
  const std::string path = withRecords("ABCD");
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
  EXPECT_EQ(thumbnails.DeleteRecord(1), 1);
  EXPECT_EQ(namesIn(path), "ACD");
  EXPECT_EQ(thumbnails.DeleteRecord(2), 1);
  EXPECT_EQ(namesIn(path), "AC");
  EXPECT_EQ(thumbnails.DeleteRecord(2), 0);
  EXPECT_EQ(thumbnails.DeleteLastRecord(), 1);
  EXPECT_EQ(thumbnails.DeleteLastRecord(), 1);
  EXPECT_EQ(thumbnails.DeleteLastRecord(), 1);
  EXPECT_EQ(fs::file_size(path), 0u);
}

// The first match in record order wins, regardless of case: "PAGE1.BMP" at 1 comes before
// "page1.bmp" at 2. Part of a name does not match and gives -1.
TEST_F(ThumbnailFileTest, SearchByNameIgnoresCase) {
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.CreateNewThumbnail(file("doctl").c_str()), 1);
  std::vector<RGBTRIPLE> image(10000);
  for (const char* name : {"cover.bmp", "PAGE1.BMP", "page1.bmp"}) {
    ASSERT_EQ(thumbnails.AppendRecord(name, 1, 1, image.data(), 0), 1);
  }
  EXPECT_EQ(thumbnails.SearchByName("page1.bmp"), 1);
  EXPECT_EQ(thumbnails.SearchByName("Cover.Bmp"), 0);
  EXPECT_EQ(thumbnails.SearchByName("page1"), -1);
}

// AppendRecordFromOther copies record 2 (Z) and leaves the other file as it is;
// MoveRecordFromOther takes record 0 (X) and removes it there. A missing index fails silently,
// while a missing file shows a message and changes nothing.
TEST_F(ThumbnailFileTest, RecordsMoveBetweenFiles) {
  const std::string other = withRecords("XYZ");
  fs::rename(other, path("othertl"));
  const std::string path = withRecords("A");
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
  EXPECT_EQ(thumbnails.AppendRecordFromOther(file("othertl").c_str(), 2), 1);
  EXPECT_EQ(thumbnails.MoveRecordFromOther(file("othertl").c_str(), 0), 1);
  EXPECT_EQ(namesIn(path), "AZX");
  EXPECT_EQ(namesIn(file("othertl")), "YZ");
  EXPECT_EQ(thumbnails.AppendRecordFromOther(file("othertl").c_str(), 5), 0);
  EXPECT_TRUE(ui_->messages.empty());
  EXPECT_EQ(thumbnails.MoveRecordFromOther(file("missingtl").c_str(), 0), 0);
  EXPECT_TRUE(ui_->showed("error code in MoveRecordFromOther"));
  EXPECT_EQ(thumbnails.AppendRecordFromOther(file("missingtl").c_str(), 0), 0);
  EXPECT_TRUE(ui_->showed("error code in AppendRecordFromOther"));
  EXPECT_EQ(namesIn(path), "AZX");
}

// An exclusive flock held through another descriptor makes counting, appending and swapping fail;
// once it is released, the file is intact and counted again.
TEST_F(ThumbnailFileTest, AnotherHolderOfTheFileMakesOperationsFail) {
  const std::string path = withRecords("AB");
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.Open(path.c_str()), 1);
  const int holder = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::vector<RGBTRIPLE> image(10000);
  EXPECT_EQ(thumbnails.GetRecordCount(), -1);
  EXPECT_EQ(thumbnails.AppendRecord("C", 1, 1, image.data(), 0), 0);
  EXPECT_EQ(thumbnails.RecordSwap(0, 1), 0);
  ::close(holder);
  EXPECT_EQ(thumbnails.GetRecordCount(), 2);
  EXPECT_EQ(namesIn(path), "AB");
}

// A framed 88 x 44 picture whose pixel (r, c) encodes its position.
std::vector<RGBTRIPLE> landscapePicture() {
  // White around a picture placed at row 5, column 5; pixel (r, c) has blue r, green c and red 9.
  std::vector<RGBTRIPLE> image(10000, RGBTRIPLE{255, 255, 255});
  for (int r = 0; r < 44; ++r) {
    for (int c = 0; c < 88; ++c) image[(5 + r) * 100 + 5 + c] = RGBTRIPLE{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(c), 9};
  }
  return image;
}

// RotateThumbnail(index, out, direction) turns one record's image, swaps its width and height,
// redraws the frame and copies the result to out when out is given. Direction 0 makes the 88 x 44
// picture 44 x 88, centred at column 27. Its neighbours and its type must stay as they were.
TEST_F(ThumbnailFileTest, RotationsMoveThePictureAndRedrawItsFrame) {
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.CreateNewThumbnail(file("doctl").c_str()), 1);
  const auto picture = landscapePicture();
  std::vector<RGBTRIPLE> other(10000, RGBTRIPLE{4, 5, 6});
  ASSERT_EQ(thumbnails.AppendRecord("before.bmp", 3, 3, other.data(), 1), 1);
  ASSERT_EQ(thumbnails.AppendRecord("page.bmp", 88, 44, picture.data(), 2), 1);
  ASSERT_EQ(thumbnails.AppendRecord("after.bmp", 3, 3, other.data(), 3), 1);

  std::vector<RGBTRIPLE> out(10000);
  ASSERT_EQ(thumbnails.RotateThumbnail(1, out.data(), 0), 1);  // a quarter turn clockwise
  EXPECT_EQ(thumbnails.GetImageWidth(1), 44);
  EXPECT_EQ(thumbnails.GetImageHeight(1), 88);
  const RGBTRIPLE* turned = thumbnails.GetImageData(1);
  EXPECT_EQ(std::memcmp(turned, out.data(), 30000), 0);
  for (int r = 0; r < 88; ++r) {
    for (int c = 0; c < 44; ++c) {
      const RGBTRIPLE& p = turned[(5 + r) * 100 + 27 + c];  // margin (98 - 44) / 2
      // Turned pixel (r, c) comes from the original row 43 - c, column r, which is a clockwise
      // quarter turn.
      ASSERT_TRUE(p.rgbtBlue == 43 - c && p.rgbtGreen == r) << r << "," << c;
    }
  }
  // Samples at the edges of the redrawn frame, taken in the 196 gray, the darker 127 and the white
  // outside it.
  EXPECT_TRUE(sameColour(turned[0 * 100 + 22], 196, 196, 196));
  EXPECT_TRUE(sameColour(turned[97 * 100 + 75], 196, 196, 196));
  EXPECT_TRUE(sameColour(turned[98 * 100 + 23], 127, 127, 127));
  EXPECT_TRUE(sameColour(turned[2 * 100 + 77], 127, 127, 127));
  EXPECT_TRUE(sameColour(turned[1 * 100 + 77], 255, 255, 255));

  // Each turn is undone by its opposite; the frame is the redrawn one.
  ASSERT_EQ(thumbnails.RotateThumbnail(1, nullptr, 1), 1);
  ASSERT_EQ(thumbnails.RotateThumbnail(1, nullptr, 3), 1);
  ASSERT_EQ(thumbnails.RotateThumbnail(1, nullptr, 3), 1);
  std::vector<RGBTRIPLE> start(10000);
  ASSERT_EQ(thumbnails.CopyImageData(1, start.data()), 1);
  struct Pair {
    int first;
    int second;
  };
  // Directions 0 and 1 undo each other; 2, 3 and 4 are each their own inverse and keep the width
  // at 88.
  for (const Pair p : {Pair{0, 1}, Pair{1, 0}, Pair{2, 2}, Pair{3, 3}, Pair{4, 4}}) {
    ASSERT_EQ(thumbnails.RotateThumbnail(1, nullptr, p.first), 1);
    EXPECT_EQ(thumbnails.GetImageWidth(1), p.first <= 1 ? 44 : 88);
    // The second turn goes through the free function on the path, so this object's cache is out of
    // date.
    ASSERT_EQ(DoRotateThumbnail(file("doctl").c_str(), 1, nullptr, p.second), 1);
    // Read past this object's cache: the second turn came through another object.
    Tagthumbanilrec back{};
    // GetRecord reads the record from the file, so it sees the second turn.
    ASSERT_EQ(thumbnails.GetRecord(1, &back), 1);
    EXPECT_EQ(std::memcmp(back.image, start.data(), 30000), 0) << p.first << " then " << p.second;
    EXPECT_EQ(back.width, 88);
    EXPECT_EQ(back.height, 44);
  }
  // The picture itself survived: row r, column c still holds (r, c).
  EXPECT_TRUE(start[(5 + 10) * 100 + 5 + 20].rgbtBlue == 10 && start[(5 + 10) * 100 + 5 + 20].rgbtGreen == 20);

  char name[254];
  // The records before and after the turned one keep their names, sizes and images.
  for (const int i : {0, 2}) {
    ASSERT_EQ(thumbnails.GetImageName(i, name), 1);
    EXPECT_STREQ(name, i == 0 ? "before.bmp" : "after.bmp");
    EXPECT_EQ(thumbnails.GetImageWidth(i), 3);
    EXPECT_TRUE(sameColour(thumbnails.GetImageData(i)[1234], 6, 5, 4));
  }
  EXPECT_EQ(thumbnails.GetImageType(1), 2);
}

// Direction 5, a width of 200 that could not fit once turned, and a missing index are all refused,
// and the file stays byte for byte as it was. The free function returns 0 for a missing file, and
// an unopened object reports a width of 0.
TEST_F(ThumbnailFileTest, RotationRefusesWhatItCannotTurn) {
  ThumbnailFile thumbnails;
  ASSERT_EQ(thumbnails.CreateNewThumbnail(file("doctl").c_str()), 1);
  const auto picture = landscapePicture();
  ASSERT_EQ(thumbnails.AppendRecord("page.bmp", 88, 44, picture.data(), 0), 1);
  ASSERT_EQ(thumbnails.AppendRecord("huge.bmp", 200, 44, picture.data(), 0), 1);
  const Bytes before = readBytes(path("doctl"));
  EXPECT_EQ(thumbnails.RotateThumbnail(0, nullptr, 5), 0);
  EXPECT_TRUE(ui_->showed("error code in DoRotateThumanil"));
  EXPECT_EQ(thumbnails.RotateThumbnail(1, nullptr, 0), 0);
  EXPECT_EQ(thumbnails.RotateThumbnail(2, nullptr, 0), 0);
  EXPECT_EQ(readBytes(path("doctl")), before);
  EXPECT_EQ(DoRotateThumbnail(file("missingtl").c_str(), 0, nullptr, 0), 0);
  ThumbnailFile closed;
  EXPECT_EQ(closed.GetImageWidth(0), 0);
}

}  // namespace
}  // namespace bitmap_test
