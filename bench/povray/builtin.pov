// An approximation of Vemblo's built-in scene, for timing POV-Ray beside vemblo-render:
// four spheres (one ringed like wood), a tiled floor, one white point light and mirror
// reflections, seen through the same pinhole camera at 200 by 320 pixels (its view, row and
// column steps rewritten as POV-Ray's direction, up and right vectors). Vemblo's y axis points
// down the picture; here y points up, so every y is negated.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 16 ambient_light rgb 1 }

camera {
    perspective
    location <0, 5, -110>
    direction <-0.189, -0.136, 1>
    right <0.625, 0, 0>
    up <0, 1, 0>
}

background { rgb <175, 200, 255> / 255 }

light_source { <-65, -50, 100> color rgb 1 }

#declare Plastic = finish { ambient 0.3 diffuse 0.7 specular 0.9 roughness 0.02 }

sphere { <30, 0, 0>, 25
    pigment { rgb <220, 100, 100> / 255 }
    finish { Plastic reflection 0.065 }
}
sphere { <-37.5, 15, -15.5>, 15
    pigment { rgb <120, 200, 220> / 255 }
    finish { Plastic reflection 0.75 }
}
sphere { <5.5, 42.5, 5>, 17.5
    pigment { rgb <229, 220, 0> / 255 }
    finish { ambient 0.9 diffuse 0.8 specular 0.9 roughness 0.5 }
}
sphere { <100.5, 4, 50.5>, 25
    pigment { wood color_map { [0.5 rgb <114, 110, 0> / 255] [0.5 rgb <255, 255, 0> / 255] }
              scale 100 }
    finish { Plastic reflection 0.065 }
}
plane { y, -50
    pigment { checker rgb <150, 175, 150> / 255, rgb 1 scale 30 }
    finish { ambient 0.3 diffuse 0.7 specular 0.9 roughness 0.01 reflection 0.65 }
}
