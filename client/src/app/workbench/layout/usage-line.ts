import type { SendUsage } from '../sending/records';

/** The status bar's count of today's sends, digits grouped in the given (or the browser's) locale. */
export function usageLine(usage: SendUsage, locale?: string): string {
  const n = new Intl.NumberFormat(locale);
  const today = n.format(usage.today);
  return usage.limit ? `Free plan · ${today} of ${n.format(usage.limit)} sends today` : `Free plan · ${today} sends today`;
}
