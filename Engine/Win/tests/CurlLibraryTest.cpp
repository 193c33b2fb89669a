// The web requests' libcurl, opened at first use: every entry is found,
// and the table is made once for the process.
#include "Engine/Win/CurlLibrary.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

TEST(CurlLibrary, OpensOnceWithEveryEntry)
{
    std::string error;
    const Win::CurlFunctions* curl = Win::LoadCurl(&error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_EQ(Win::LoadCurl(), curl);
    const void* entries[] = {
        reinterpret_cast<const void*>(curl->global_init),         reinterpret_cast<const void*>(curl->easy_init),
        reinterpret_cast<const void*>(curl->easy_cleanup),        reinterpret_cast<const void*>(curl->easy_setopt),
        reinterpret_cast<const void*>(curl->easy_getinfo),        reinterpret_cast<const void*>(curl->easy_strerror),
        reinterpret_cast<const void*>(curl->multi_init),          reinterpret_cast<const void*>(curl->multi_cleanup),
        reinterpret_cast<const void*>(curl->multi_setopt),        reinterpret_cast<const void*>(curl->multi_add_handle),
        reinterpret_cast<const void*>(curl->multi_remove_handle), reinterpret_cast<const void*>(curl->multi_perform),
        reinterpret_cast<const void*>(curl->multi_wait),          reinterpret_cast<const void*>(curl->multi_info_read),
        reinterpret_cast<const void*>(curl->slist_append),        reinterpret_cast<const void*>(curl->slist_free_all),
    };
    for (size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(entries[i], nullptr);
    }
    // The entries work: an easy handle is made and let go.
    CURL* easy = curl->easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_STREQ(curl->easy_strerror(CURLE_OK), "No error");
    curl->easy_cleanup(easy);
}
