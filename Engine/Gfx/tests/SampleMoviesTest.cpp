// The sample data's campaign movies read whole: no element, function or
// action of theirs is left out.
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(GRAVETIDE_DATA_DIR)

namespace {

TEST(SampleMovies, EveryCampaignMovieIsReadWithoutAFault)
{
    const std::filesystem::path folder =
        std::filesystem::path(GRAVETIDE_DATA_DIR) / "Engine/Data/art/ui/screens/movies";
    size_t movies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".lua") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Made afresh for each file and before the parse, so the lines checked below come from
        // this movie alone.
        db::CaptureSink sink;
        std::string fault;
        const auto movie = Gfx::Movie::FromText(text, entry.path().filename().string().c_str(), fault);
        ASSERT_NE(movie, nullptr) << fault;
        EXPECT_FALSE(movie->GetElements().empty());
        // A movie can load and still leave traced lines. Each one is a failure that lets the loop
        // go on, while a null movie above ends the whole test.
        for (const std::string& line : sink.Texts()) ADD_FAILURE() << line;
        ++movies;
    }
    // Without this count a folder holding no .lua file would pass with nothing checked.
    EXPECT_GE(movies, 1u);
}

} // namespace

#endif
