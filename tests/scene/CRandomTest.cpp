#include "scene/CRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "scene/CSceneObject.h"

// The generator must be the library's own sequence, seed for seed, or a noise scene rendered in
// bands would differ from the same scene drawn in one pass.
TEST(CRandom, DrawsWhatRandDrawsAfterTheSameSeed) {
    for (const unsigned seed : {1u, 2u, 3u, 320u, 12345u, 2147483646u, 4294967295u}) {
        std::srand(seed);
        CRandom random(seed);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(random.Next(), std::rand()) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(CRandom, SeedZeroIsSeedOneAndReseedingRestarts) {
    CRandom zero(0);
    CRandom one(1);
    CRandom fresh;
    for (int i = 0; i < 100; ++i) {
        const int value = one.Next();
        EXPECT_EQ(zero.Next(), value);
        EXPECT_EQ(fresh.Next(), value);
    }
    const int first = CRandom(7).Next();
    one.Seed(7);
    EXPECT_EQ(one.Next(), first);
}

TEST(CRandom, NoiseDrawsFromTheGivenGeneratorInsteadOfRand) {
    CSceneObject object;
    CRandom random(5);
    CRandom expected(5);
    object.SetRandom(&random);
    std::srand(1);
    const int untouched = std::rand();
    std::srand(1);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(object.Noise(1.0, 2.0, 0.5), static_cast<double>(expected.Next() % 40) * 3.5);
    }
    EXPECT_EQ(std::rand(), untouched);
}
