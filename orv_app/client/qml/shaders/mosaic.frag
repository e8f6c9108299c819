// Pixelation: every block of blockSize texels shows the colour at its centre.
varying highp vec2 qt_TexCoord0;
uniform sampler2D source;
uniform highp vec2 texSize;
uniform highp float blockSize;
uniform lowp float qt_Opacity;
void main() {
    highp vec2 block = vec2(blockSize) / texSize;
    highp vec2 centre = (floor(qt_TexCoord0 / block) + 0.5) * block;
    gl_FragColor = texture2D(source, clamp(centre, 0.0, 1.0)) * qt_Opacity;
}
