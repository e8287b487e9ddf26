/** "o", the time in milliseconds in base 36, then five random base-36 characters. */
export function newPlanningObjectId(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += Math.floor(random() * 36).toString(36);
  return `o${now.toString(36)}${tail}`;
}
