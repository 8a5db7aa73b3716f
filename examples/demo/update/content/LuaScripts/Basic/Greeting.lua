-- What the game says about its content; the content server's updates replace it.
return {
    text = 'updated from the content server',
    features = { 'events/spring' },
}
