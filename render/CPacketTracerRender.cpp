#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "kernel/CColour.h"
#include "kernel/CRay.h"
#include "render/CHitShader.h"
#include "render/CPacketTracer.h"
#include "render/CPixelSink.h"
#include "render/CSampleGrid.h"
#include "render/CScene.h"

// The packet tracer's render: the camera rays in the scalar loops' order, a batch at a time
// through the kernels, and each hit shaded here or by the render context in that order.

void CPacketTracer::RenderRegion(CHitShader& shader, unsigned scale, unsigned samples, CRect region,
                                 CDC* dc, std::atomic<unsigned>* rowsDone) {
    assert(scale > 0 && samples > 0);
    const CVector& eye = m_scene.GetCamera().m_eye;
    const CColour& background = m_scene.GetBackground();
    CPixelSink sink(samples, region, dc, rowsDone);
    SKernelBatch batch;
    bool kept[kBatchRays];
    CColour colours[kBatchRays];
    std::size_t nQueued = 0;

    // Traces the queued rays and shades them in the order they were queued.
    auto flush = [&] {
        // The unused lanes repeat the last ray, so that every lane computes something harmless.
        for (std::size_t i = nQueued; i < kBatchRays; ++i) {
            batch.m_rowFraction[i] = batch.m_rowFraction[nQueued - 1];
            batch.m_columnFraction[i] = batch.m_columnFraction[nQueued - 1];
        }
        FindHits(batch);
        if (m_bShading) {
            ShadeHits(batch);
            // The mirror rays shading will trace: searched for here, shaded in order there. The
            // unused lanes repeat the last ray, so they add no packet of their own to search
            // but at the very end.
            FindReflectionHits(batch);
        }
        CRayCounts counts;
        // The colours made elsewhere go to the pixels as they are: a level set out of range
        // keeps its value, which the samples' mean reads.
        auto keep = [&](std::size_t i, const CColour& colour) {
            kept[i] = true;
            colours[i] = colour;
            batch.m_red[i] = 0.0;
            batch.m_green[i] = 0.0;
            batch.m_blue[i] = 0.0;
        };
        for (std::size_t i = 0; i < nQueued; ++i) {
            kept[i] = false;
            const double hit = batch.m_hit[i];
            if (hit < 0.0) {
                // Into the sky.
                ++counts.m_nPrimary;
                keep(i, background);
                continue;
            }
            const std::size_t k = static_cast<std::size_t>(hit);
            CSceneObject* object = m_objects[k];
            if (m_bShading && m_surfaces[k].m_bShadedHere) {
                ShadeHit(shader, batch, i, m_surfaces[k], object, counts);
                ++counts.m_nPrimary;
                ++counts.m_nShadow;
                continue;
            }
            const CRay ray(
                eye, CVector(batch.m_directionX[i], batch.m_directionY[i], batch.m_directionZ[i]));
            CColour colour;
            if (m_light == nullptr) {
                // No shadow test made here.
                shader.ShadePrimary(ray, object, batch.m_nearest[i], nullptr, &colour);
            } else {
                const CHitShader::SCameraHitHints hints{
                    m_light, CVector(batch.m_shadowX[i], batch.m_shadowY[i], batch.m_shadowZ[i]),
                    batch.m_blocked[i] != 0.0};
                shader.ShadePrimary(ray, object, batch.m_nearest[i], &hints, &colour);
            }
            keep(i, colour);
        }
        // The unused lanes convert something harmless.
        for (std::size_t i = nQueued; i < kBatchRays; ++i) {
            batch.m_red[i] = 0.0;
            batch.m_green[i] = 0.0;
            batch.m_blue[i] = 0.0;
        }
        shader.AddRayCounts(counts);
        ToColours(batch);
        if (samples == 1) {
            for (std::size_t i = 0; i < nQueued; ++i) {
                if (kept[i]) {
                    batch.m_colorRef[i] = colours[i].GetColorRef();
                }
            }
            sink.AddRun(batch.m_colorRef, nQueued);
            nQueued = 0;
            return;
        }
        for (std::size_t i = 0; i < nQueued; ++i) {
            if (kept[i]) {
                const CColour& colour = colours[i];
                sink.Add(colour.GetRedLevel(), colour.GetGreenLevel(), colour.GetBlueLevel(),
                         colour.GetColorRef());
            } else {
                sink.Add(batch.m_redLevel[i], batch.m_greenLevel[i], batch.m_blueLevel[i],
                         batch.m_colorRef[i]);
            }
        }
        nQueued = 0;
    };

    const unsigned top = static_cast<unsigned>(region.top);
    const unsigned bottom = static_cast<unsigned>(region.bottom);
    const unsigned left = static_cast<unsigned>(region.left);
    const unsigned right = static_cast<unsigned>(region.right);
    if (left >= right) {
        // No pixel finishes a row here, yet each row is still done.
        if (rowsDone != nullptr && bottom > top) {
            rowsDone->fetch_add(bottom - top, std::memory_order_relaxed);
        }
        return;
    }
    // The camera's fractions of the region's columns and of a row's samples, computed once,
    // and kept for the next region across the same columns: the same divisions give the same
    // numbers.
    const SColumnsKey key{left, right, scale, samples};
    if (!(key == m_columnsKey)) {
        m_columns.clear();
        m_columns.reserve(static_cast<std::size_t>(right - left) * samples);
        for (unsigned x = left; x < right; ++x) {
            for (unsigned i = 0; i < samples; ++i) {
                m_columns.push_back(ColumnFraction(CSampleGrid::Coordinate(x, i, samples, scale)));
            }
        }
        m_columnsKey = key;
    }
    const std::vector<double>& columns = m_columns;
    std::vector<double>& rows = m_rows;
    rows.resize(samples);
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned j = 0; j < samples; ++j) {
            rows[j] = RowFraction(CSampleGrid::Coordinate(y, j, samples, scale));
        }
        // The rays in the scalar loops' order: pixel by pixel, each pixel's samples row by row.
        const double* column = columns.data();
        if (samples == 1) {
            // A row's rays in runs that fill the batch.
            const std::size_t nColumns = right - left;
            for (std::size_t x = 0; x < nColumns;) {
                const std::size_t run = std::min(kBatchRays - nQueued, nColumns - x);
                std::fill_n(batch.m_rowFraction + nQueued, run, rows[0]);
                std::copy_n(column + x, run, batch.m_columnFraction + nQueued);
                x += run;
                nQueued += run;
                if (nQueued == kBatchRays) {
                    flush();
                }
            }
            continue;
        }
        for (unsigned x = left; x < right; ++x, column += samples) {
            for (unsigned j = 0; j < samples; ++j) {
                for (unsigned i = 0; i < samples; ++i) {
                    batch.m_rowFraction[nQueued] = rows[j];
                    batch.m_columnFraction[nQueued] = column[i];
                    if (++nQueued == kBatchRays) {
                        flush();
                    }
                }
            }
        }
    }
    if (nQueued > 0) {
        flush();
    }
}
