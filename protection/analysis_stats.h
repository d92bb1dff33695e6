// Level statistics of the input and output signal, gathered while processing and shown by
// the analysis report.
#pragma once

#include <cstdint>

namespace quinbey {

struct AnalysisStats {
    float inputMax = 0.0f;
    float inputMin = 0.0f;
    float outputMax = 0.0f;
    float outputMin = 0.0f;
    double inputSum = 0.0;   // for the DC offset
    double outputSum = 0.0;
    uint32_t count = 0;      // input samples analysed

    // Where Init starts: extremes far outside full scale, so the first sample sets them.
    void Start() {
        inputMax = outputMax = -9999999.0f;
        inputMin = outputMin = 9999999.0f;
        inputSum = outputSum = 0.0;
        count = 0;
    }

    // "Reset analysis": everything at zero, extremes included.
    void Reset() { *this = AnalysisStats{}; }

    void AddInput(float x) {
        ++count;
        inputSum += x;
        if (x > inputMax) inputMax = x;
        if (x < inputMin) inputMin = x;
    }

    void AddOutput(float y) {
        outputSum += y;
        if (y > outputMax) outputMax = y;
        if (y < outputMin) outputMin = y;
    }
};

}  // namespace quinbey
