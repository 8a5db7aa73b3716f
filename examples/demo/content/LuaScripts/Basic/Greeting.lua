-- What the game says about its content; the content server's updates replace it.
return {
    text = 'the packaged content',
    features = {},
}
