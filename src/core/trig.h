// Arctangent, sine and cosine of our own: the pupils need only these, and
// the maths library costs the X11 program more memory than the rest of its
// code. Worked in extended precision and rounded once to double, so results
// agree with a good maths library to the last bit or one unit in it.
#pragma once

namespace core {

// The arctangent, in (-pi/2, pi/2); finite and infinite arguments.
double Atan(double x);

// Sine and cosine. Exact to a unit in the last place for |x| up to about
// 2^20 (the pupils need only |x| <= pi/2); past that the reduction by pi/2
// loses precision.
void SinCos(double x, double& sine, double& cosine);

}  // namespace core
