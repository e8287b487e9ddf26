/**
 * What the bundle gives word-extractor for Node's `stream`: its reading of a
 * .doc never streams (the document comes as bytes), so a class that says so
 * is enough.
 */
export class Readable {
  constructor() {
    throw new Error('Streams are not available in the document viewer.');
  }
}

export default { Readable };
