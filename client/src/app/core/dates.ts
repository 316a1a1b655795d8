import { formatDate } from '@angular/common';

// English month names whatever the browser's language; the local time zone.
function format(value: string, pattern: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : formatDate(date, pattern, 'en-US');
}

/** An invite's expiry: "4 Mar, 9:05 AM". Text that is not a date is shown as it came. */
export function expiryText(value: string): string {
  return format(value, 'd MMM, h:mm a');
}

/** A member's joining day: "1 Mar 2026". Text that is not a date is shown as it came. */
export function joinedText(value: string): string {
  return format(value, 'd MMM y');
}
