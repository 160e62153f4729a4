program TypedConstants;
uses SysUtils;
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TColor = (clRed, clGreen, clBlue);
const
  Months: array[1..12] of string = ('Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun',
    'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec');
  Primes: array[0..4] of Integer = (2, 3, 5, 7, 11);
  Grid: array[1..2, 1..3] of Integer = ((1, 2, 3), (4, 5, 6));
  Origin: TPoint = (X: 0; Y: 0; Name: 'origin');
  Corners: array[0..1] of TPoint = ((X: 1; Y: 2; Name: 'a'), (X: 3; Y: 4; Name: 'b'));
  ColorNames: array[TColor] of string = ('red', 'green', 'blue');
  Weights: array[1..3] of Double = (0.5, 1.25, 2);
  Digits = ['0'..'9'];
  Vowels: set of Char = ['a', 'e', 'i', 'o', 'u'];
  Warm: set of TColor = [clRed];
  Flags: array[Boolean] of Char = ('N', 'Y');

function MonthName(M: Integer): string;
const
  Short: array[1..3] of string = ('one', 'two', 'three');
begin
  if M <= 3 then
    Result := Short[M] + '/' + Months[M]
  else
    Result := Months[M];
end;

function CountDigits(const S: string): Integer;
const
  Numeric = ['0'..'9', '.'];
var
  I: Integer;
begin
  Result := 0;
  for I := 1 to Length(S) do
    if S[I] in Numeric then
      Inc(Result);
end;

var
  I, J, Total: Integer;
  C: TColor;
  P: TPoint;
begin
  for I := 1 to 12 do
    Write(Months[I], ' ');
  WriteLn;
  Total := 0;
  for I := Low(Primes) to High(Primes) do
    Total := Total + Primes[I];
  WriteLn('sum of primes ', Total);
  for I := 1 to 2 do
  begin
    for J := 1 to 3 do
      Write(Grid[I, J], ' ');
    WriteLn;
  end;
  WriteLn(Origin.Name, ' ', Origin.X, ',', Origin.Y);
  for I := 0 to 1 do
    WriteLn(Corners[I].Name, ' ', Corners[I].X, ',', Corners[I].Y);
  for C := Low(TColor) to High(TColor) do
    Write(ColorNames[C], ' ');
  WriteLn;
  WriteLn(Weights[1] + Weights[2] + Weights[3]:0:2);
  WriteLn(MonthName(2), ' ', MonthName(11));
  WriteLn(CountDigits('v1.2.30b'));
  WriteLn('7' in Digits, ' ', 'x' in Digits);
  WriteLn('e' in Vowels, ' ', 'z' in Vowels);
  WriteLn(clRed in Warm, ' ', clBlue in Warm);
  WriteLn(Flags[True], Flags[False]);
  WriteLn(Length(Months), ' ', Low(Months), ' ', High(Months));
  // a copy of a constant is its own value
  P := Origin;
  P.Name := 'moved';
  WriteLn(P.Name, ' ', Origin.Name);
end.
