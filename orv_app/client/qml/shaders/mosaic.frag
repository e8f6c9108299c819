// Pixelation: every block of blockSize texels shows the colour at its centre
// (sampled clamped, so edge blocks read the last texels).
varying highp vec2 qt_TexCoord0;
uniform sampler2D videoTexture;
uniform highp vec2 texSize;
uniform highp float blockSize;
void main() {
    highp vec2 block = floor(qt_TexCoord0 * texSize / blockSize) * blockSize / texSize;
    block = block + (blockSize * 0.5) / texSize;
    gl_FragColor = texture2D(videoTexture, clamp(block, 0.0, 1.0));
}
